// Notes and rests: pitch, length, dots, ties, extensions and the velocity
// ramp.
#pragma once

#include <cstdint>

#include "compiler/read/line_pos.h"

namespace melodine {

struct Job;

int16_t note_number(const Job& job, uint8_t degree);
int16_t group_duration(Job& job);
int count_slashes(Job& job, LinePos position);
void play_note(Job& job, uint8_t degree);
void extend_note(Job& job);
void lone_tie(Job& job);

}  // namespace melodine
