// Interleaves the voices in time order: always the voice whose time is
// smallest, every note due at a moment ended before anything else happens.
#pragma once

namespace melodine {

struct Interpretation;
struct VoiceState;

VoiceState* next_voice(Interpretation& run);
void interpret_score(Interpretation& run);

}  // namespace melodine
