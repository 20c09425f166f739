// The commands' entry points, one file each.
#pragma once

#include "melo/command.h"

namespace melo {

int run_check(const Arguments& args);
int run_build(const Arguments& args);
int run_play(const Arguments& args);
int run_render(const Arguments& args);
int run_midi(const Arguments& args);
int run_roll(const Arguments& args);
int run_musicxml(const Arguments& args);
int run_abc(const Arguments& args);

}  // namespace melo
