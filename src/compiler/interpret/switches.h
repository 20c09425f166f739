// Bracketed control switches: time signature, tempo, key, velocity, octave,
// instrument, mode, markers and sides.
#pragma once

namespace melodine {

struct Interpretation;

// Called after a '[' of the current voice: reads up to ']' and applies it.
void read_switch_group(Interpretation& run);
void apply_switches(Interpretation& run, char* text);
// A ']' outside a group.
void stray_bracket(Interpretation& run);

}  // namespace melodine
