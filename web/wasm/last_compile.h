// The music of the page's last compile, for the exports that show it
// another way (the staff).
#pragma once

#include "compiler/compile.h"

namespace web {

void keep_music(melodine::ScoreMusic music);
const melodine::ScoreMusic& last_music();

}  // namespace web
