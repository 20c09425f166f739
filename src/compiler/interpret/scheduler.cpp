#include "compiler/interpret/scheduler.h"

#include <array>
#include <cstdio>

#include "compiler/fast_paths.h"
#include "compiler/diag/reporter.h"
#include "compiler/interpret/interpretation.h"
#include "compiler/observer.h"
#include "compiler/scan/byte_scan.h"
#include "compiler/interpret/characters.h"
#include "compiler/emit/event_writer.h"
#include "compiler/interpret/voice_events.h"

namespace melodine {

namespace {

// What picking the next voice needs of each voice, side by side, so that a
// pick reads 64 bytes instead of 16 scattered records. Kept up to date after
// every step: a step changes only its own voice, except a tempo change,
// which moves every voice's time.
//
// The times are 64 bits wide, the keys their low 32 bits. Only the voice at
// the smallest time steps, by at most a dotted quarter, so every active
// time lies within kSpread of the smallest: keys that differ are ordered
// as their times are, except where the times cross a multiple of 2^32 and
// the keys wrap round to small values. A pick that finds a key that small
// compares the times themselves; so do the first picks of a piece and
// those after a tempo change.
class VoiceKeys {
public:
    void refresh_all(const VoiceTable& voices) {
        for (int i = 0; i < kVoices; ++i) refresh(voices[i], i);
    }

    // The active voice with the smallest time (the lowest number among
    // equals), or -1.
    int pick(const VoiceTable& voices) {
        at_smallest_ = smallest_times(smallest_);
        // All bits set: every voice has ended, or those left are at a
        // time whose low 32 bits are all set.
        if (smallest_ < kSpread || smallest_ == kInactive) [[unlikely]]
            return pick_by_times(voices);
        return scan::lowest(at_smallest_);
    }
    // Bit i: voice i + 1 is at the time of the last pick.
    uint32_t at_smallest() const { return at_smallest_; }

    // The same after a step of voice i alone, or -1 when that needs a full
    // pick. Every other time is still at least the last smallest one, so
    // while some voice is at that time, the lowest of them is the pick,
    // without a search. A key that wrapped round needs the search; a voice
    // that has ended is never at the smallest time, whatever its key.
    int pick_after_step(const VoiceState& v, int i) {
        const uint32_t bit = 1u << i;
        const uint32_t key = refresh(v, i);
        at_smallest_ = (at_smallest_ & ~bit) | (key == smallest_ && v.flags != 0 ? bit : 0);
        if (!kFastPaths || at_smallest_ == 0 || key < smallest_) return -1;
        return scan::lowest(at_smallest_);
    }

private:
    static constexpr uint32_t kInactive = UINT32_MAX;
    static constexpr uint32_t kSpread = 1024;  // more than the longest step, 720

    // The voice's key; returns it.
    uint32_t refresh(const VoiceState& v, int i) {
        const uint32_t key = v.flags != 0 ? static_cast<uint32_t>(v.time) : kInactive;
        key_[i] = key;
        return key;
    }

    // The same pick from the times in full.
    [[gnu::noinline]] int pick_by_times(const VoiceTable& voices) {
        uint64_t smallest = UINT64_MAX;
        uint32_t at = 0;
        for (int i = 0; i < kVoices; ++i) {
            const VoiceState& v = voices[i];
            if (v.flags == 0 || v.time > smallest) continue;
            if (v.time < smallest) at = 0;
            smallest = v.time;
            at |= 1u << i;
        }
        at_smallest_ = at;
        smallest_ = static_cast<uint32_t>(smallest);
        return at == 0 ? -1 : scan::lowest(at);
    }

    // The smallest key, and the mask of the voices at it. Kept a call: laid
    // into the scheduler's loop, its code comes out longer.
    [[gnu::noinline]] uint32_t smallest_times(uint32_t& smallest) const {
        return scan::smallest_of_16(key_.data(), smallest);
    }

    // The voice's key while it is active; all bits set otherwise, which is
    // never strictly smaller than the start value of the search.
    alignas(16) std::array<uint32_t, kVoices> key_{};
    uint32_t smallest_ = 0;     // the key of the last pick
    uint32_t at_smallest_ = 0;  // bit i: voice i + 1 is at that time
};

// The notes due at the time of a new pick end before anything else
// happens, in voice order. Only a pick that moves the time on can find
// them: a note starts only in a step that moves its voice's time on.
void end_due_notes(Interpretation& run, uint32_t at_time) {
    // All sixteen looked at without a branch: which ones sound comes at
    // random.
    uint32_t due = 0;
    for (int i = 0; i < kVoices; ++i) due |= static_cast<uint32_t>(run.voices[i].sounding == 1) << i;
    for (due &= at_time; due != 0; due &= due - 1) {
        run.current_voice = &run.voices[scan::lowest(due)];
        emit_note_off(run);
    }
}

}  // namespace

VoiceState* next_voice(Interpretation& run) {
    VoiceKeys keys;
    keys.refresh_all(run.voices);
    const int chosen = keys.pick(run.voices);
    return chosen < 0 ? nullptr : &run.voices[chosen];
}

void interpret_score(Interpretation& run) {
    if (run.report.level_on()) std::fputs("  [processing music score]\n", run.report.out);
    VoiceKeys keys;
    keys.refresh_all(run.voices);
    uint32_t tempo_changes = run.tempo_changes;
    int chosen = keys.pick(run.voices);
    if (chosen >= 0) end_due_notes(run, keys.at_smallest());
    while (chosen >= 0) {
        VoiceState* voice = &run.voices[chosen];
        run.current_voice = voice;
        voice->flags |= kStarted;
        read_step(run);
        if (run.tempo_changes != tempo_changes) {
            tempo_changes = run.tempo_changes;
            keys.refresh_all(run.voices);
            chosen = -1;
        } else {
            chosen = keys.pick_after_step(*voice, chosen);
        }
        if (chosen < 0) {
            chosen = keys.pick(run.voices);
            if (chosen >= 0) end_due_notes(run, keys.at_smallest());
        }
    }
    // Whatever still sounds or is tied ends now, earliest first.
    for (;;) {
        uint64_t earliest = UINT64_MAX;
        VoiceState* ending = nullptr;
        for (VoiceState& v : run.voices) {
            if ((v.sounding == 1 || v.tie_state != kTieNone) && v.time < earliest) {
                earliest = v.time;
                ending = &v;
            }
        }
        if (ending == nullptr) break;
        run.current_voice = ending;
        ending->tie_state = kTieNone;
        ending->sounding = 0;
        emit_note_off(run);
    }
    run.current_voice = nullptr;
}

}  // namespace melodine
