// Bracketed control switches: time signature, tempo, key, velocity, octave,
// instrument, mode, markers and sides.
#pragma once

namespace melodine {

struct Job;

// Called after a '[' of the current voice: reads up to ']' and applies it.
void read_switch_group(Job& job);
void apply_switches(Job& job, char* text);
// A ']' outside a group.
void stray_bracket(Job& job);

}  // namespace melodine
