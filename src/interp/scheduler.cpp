#include "interp/scheduler.h"

#include <cstdio>

#include "app/job.h"
#include "interp/characters.h"
#include "output/event_writer.h"

namespace melodine {

VoiceState* next_voice(Job& job) {
    uint32_t smallest = UINT32_MAX;
    VoiceState* chosen = nullptr;
    for (VoiceState& v : job.voices) {
        if (v.flags != 0 && v.time < smallest) {
            smallest = v.time;
            chosen = &v;
        }
    }
    return chosen;
}

void interpret_score(Job& job) {
    if (job.level_on()) std::fputs("  [processing music score]\n", job.out);
    while (VoiceState* voice = next_voice(job)) {
        const uint32_t now = voice->time;
        for (VoiceState& v : job.voices) {
            if (v.sounding == 1 && v.time == now) {
                job.current_voice = &v;
                emit_note_off(job);
            }
        }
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
