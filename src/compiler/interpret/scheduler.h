// Interleaves the voices in time order: always the voice whose time is
// smallest, every note due at a moment ended before anything else happens.
#pragma once

namespace melodine {

struct Job;
struct VoiceState;

VoiceState* next_voice(Job& job);
void interpret_score(Job& job);

}  // namespace melodine
