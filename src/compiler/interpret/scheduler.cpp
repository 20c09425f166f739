#include "compiler/interpret/scheduler.h"

#include <array>
#include <cstdio>

#include "compiler/fast_paths.h"
#include "compiler/job.h"
#include "compiler/scan/byte_scan.h"
#include "compiler/interpret/characters.h"
#include "compiler/emit/event_writer.h"

namespace melodine {

namespace {

// What picking the next voice needs of each voice, side by side, so that a
// pick reads 64 bytes instead of 16 scattered records. Kept up to date after
// every step: a step changes only its own voice, except a tempo change,
// which moves every voice's time.
class VoiceKeys {
public:
    void refresh_all(const VoiceTable& voices) {
        for (int i = 0; i < kVoices; ++i) refresh(voices[i], i);
    }

    // The active voice with the smallest time (the lowest number among
    // equals), or -1.
    int pick() {
        at_smallest_ = smallest_times(smallest_);
        if (smallest_ == UINT32_MAX) return -1;
        return scan::lowest(at_smallest_);
    }
    // Bit i: voice i + 1 is at the time of the last pick.
    uint32_t at_smallest() const { return at_smallest_; }

    // The same after a step of voice i alone, or -1 when that needs a full
    // pick. Every other time is still at least the last smallest one, so
    // while some voice is at that time, the lowest of them is the pick,
    // without a search. A time that wrapped around at 32 bits needs the
    // search.
    int pick_after_step(const VoiceState& v, int i) {
        const uint32_t bit = 1u << i;
        const uint32_t time = refresh(v, i);
        at_smallest_ = (at_smallest_ & ~bit) | (time == smallest_ ? bit : 0);
        if (!kFastPaths || at_smallest_ == 0 || time < smallest_) return -1;
        return scan::lowest(at_smallest_);
    }

private:
    // The voice's entry; returns it.
    uint32_t refresh(const VoiceState& v, int i) {
        const uint32_t time = v.flags != 0 ? v.time : UINT32_MAX;
        time_[i] = time;
        return time;
    }

    // The smallest time, and the mask of the voices at it.
    uint32_t smallest_times(uint32_t& smallest) const { return scan::smallest_of_16(time_.data(), smallest); }

    // The voice's time while it is active; all bits set otherwise, which is
    // never strictly smaller than the start value of the search.
    alignas(16) std::array<uint32_t, kVoices> time_{};
    uint32_t smallest_ = 0;     // the time of the last pick
    uint32_t at_smallest_ = 0;  // bit i: voice i + 1 is at that time
};

// The notes due at the time of a new pick end before anything else
// happens, in voice order. Only a pick that moves the time on can find
// them: a note starts only in a step that moves its voice's time on.
void end_due_notes(Job& job, uint32_t at_time) {
    // All sixteen looked at without a branch: which ones sound comes at
    // random.
    uint32_t due = 0;
    for (int i = 0; i < kVoices; ++i) due |= static_cast<uint32_t>(job.voices[i].sounding == 1) << i;
    for (due &= at_time; due != 0; due &= due - 1) {
        job.current_voice = &job.voices[scan::lowest(due)];
        emit_note_off(job);
    }
}

}  // namespace

VoiceState* next_voice(Job& job) {
    VoiceKeys keys;
    keys.refresh_all(job.voices);
    const int chosen = keys.pick();
    return chosen < 0 ? nullptr : &job.voices[chosen];
}

void interpret_score(Job& job) {
    if (job.level_on()) std::fputs("  [processing music score]\n", job.out);
    VoiceKeys keys;
    keys.refresh_all(job.voices);
    uint32_t tempo_changes = job.tempo_changes;
    int chosen = keys.pick();
    if (chosen >= 0) end_due_notes(job, keys.at_smallest());
    while (chosen >= 0) {
        VoiceState* voice = &job.voices[chosen];
        job.current_voice = voice;
        voice->flags |= kStarted;
        read_step(job);
        if (job.tempo_changes != tempo_changes) {
            tempo_changes = job.tempo_changes;
            keys.refresh_all(job.voices);
            chosen = -1;
        } else {
            chosen = keys.pick_after_step(*voice, chosen);
        }
        if (chosen < 0) {
            chosen = keys.pick();
            if (chosen >= 0) end_due_notes(job, keys.at_smallest());
        }
    }
    // Whatever still sounds or is tied ends now, earliest first.
    for (;;) {
        uint32_t earliest = UINT32_MAX;
        VoiceState* ending = nullptr;
        for (VoiceState& v : job.voices) {
            if ((v.sounding == 1 || v.tie_state != kTieNone) && v.time < earliest) {
                earliest = v.time;
                ending = &v;
            }
        }
        if (ending == nullptr) break;
        job.current_voice = ending;
        ending->tie_state = kTieNone;
        ending->sounding = 0;
        emit_note_off(job);
    }
    job.current_voice = nullptr;
}

}  // namespace melodine
