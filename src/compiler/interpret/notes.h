// Notes and rests: pitch, length, dots, ties, extensions and the velocity
// ramp.
#pragma once

#include <cstdint>

#include "compiler/read/line_pos.h"

namespace melodine {

struct Interpretation;

int16_t note_number(const Interpretation& run, uint8_t degree);
int16_t group_duration(Interpretation& run);
int count_slashes(Interpretation& run, LinePos position);
void play_note(Interpretation& run, uint8_t degree);
void extend_note(Interpretation& run);
void lone_tie(Interpretation& run);

}  // namespace melodine
