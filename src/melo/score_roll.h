// The piano roll of the score's music: its notes by voice at the module's
// ticks, its bars, drums on their lanes, markers.
#pragma once

#include "compiler/compile.h"
#include "modules/piano_roll.h"

namespace melo {

fm::RollPicture score_roll(const melodine::ScoreMusic& music, const std::string& name);

}  // namespace melo
