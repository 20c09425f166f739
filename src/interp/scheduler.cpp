#include "interp/scheduler.h"

#include <cstdio>

#include "app/job.h"
#include "interp/characters.h"
#include "output/event_writer.h"

namespace melodine {

namespace {

// The active voice with the smallest time (the lowest number among equals),
// and in `due` the sounding voices whose notes end at that time. One
// branch-free pass: this runs before every step.
int scan_voices(const Job& job, uint32_t& due) {
    uint32_t smallest = UINT32_MAX;
    int chosen = -1;
    due = 0;
    for (int i = 0; i < kVoices; ++i) {
        const VoiceState& v = job.voices[i];
        const uint32_t time = v.flags != 0 ? v.time : UINT32_MAX;
        const bool earlier = time < smallest;
        smallest = earlier ? time : smallest;
        chosen = earlier ? i : chosen;
        due = earlier ? 0 : due;
        due |= static_cast<uint32_t>(time == smallest && v.sounding == 1) << i;
    }
    return chosen;
}

}  // namespace

VoiceState* next_voice(Job& job) {
    uint32_t due = 0;
    const int chosen = scan_voices(job, due);
    return chosen < 0 ? nullptr : &job.voices[chosen];
}

void interpret_score(Job& job) {
    if (job.level_on()) std::fputs("  [processing music score]\n", job.out);
    uint32_t due = 0;
    for (int chosen = scan_voices(job, due); chosen >= 0; chosen = scan_voices(job, due)) {
        // Every note due now ends before anything else happens, in voice order.
        for (; due != 0; due &= due - 1) {
            job.current_voice = &job.voices[__builtin_ctz(due)];
            emit_note_off(job);
        }
        VoiceState* voice = &job.voices[chosen];
        job.current_voice = voice;
        voice->step_done = 0;
        voice->flags |= kStarted;
        while (voice->step_done == 0) read_char(job);
    }
    // Whatever still sounds or is tied ends now, earliest first.
    for (;;) {
        uint32_t smallest = UINT32_MAX;
        VoiceState* chosen = nullptr;
        for (VoiceState& v : job.voices) {
            if ((v.sounding == 1 || v.tie_state != kTieNone) && v.time < smallest) {
                smallest = v.time;
                chosen = &v;
            }
        }
        if (chosen == nullptr) break;
        job.current_voice = chosen;
        chosen->tie_state = kTieNone;
        chosen->sounding = 0;
        emit_note_off(job);
    }
    job.current_voice = nullptr;
}

}  // namespace melodine
