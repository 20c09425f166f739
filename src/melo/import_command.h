// melo import SONG.mid [-o SONG.ftm]: a MIDI file as a score.
#pragma once

#include "melo/command.h"

namespace melo {

int run_import(const Arguments& args);

}  // namespace melo
