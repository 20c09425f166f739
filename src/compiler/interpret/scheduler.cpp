#include "compiler/interpret/scheduler.h"

#include <array>
#include <cstdio>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "compiler/job.h"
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
        return __builtin_ctz(at_smallest_);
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
        if (at_smallest_ == 0 || time < smallest_) return -1;
        return __builtin_ctz(at_smallest_);
    }

private:
    // The voice's entry; returns it.
    uint32_t refresh(const VoiceState& v, int i) {
        const uint32_t time = v.flags != 0 ? v.time : UINT32_MAX;
        time_[i] = time;
        return time;
    }

    // The smallest time, and the mask of the voices at it.
#if defined(__SSE2__)
    __m128i group(int g) const { return _mm_load_si128(reinterpret_cast<const __m128i*>(time_.data()) + g); }
    uint32_t times_equal(uint32_t t) const {
        const __m128i v = _mm_set1_epi32(static_cast<int>(t));
        uint32_t equal = 0;
        for (int g = 0; g < kVoices / 4; ++g)
            equal |= static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(group(g), v))))
                     << (4 * g);
        return equal;
    }
    // Signed compares on biased values: SSE2 has no unsigned 32-bit ones.
    static __m128i min_epi32(__m128i a, __m128i b) {
        const __m128i a_greater = _mm_cmpgt_epi32(a, b);
        return _mm_or_si128(_mm_and_si128(a_greater, b), _mm_andnot_si128(a_greater, a));
    }
    uint32_t smallest_times(uint32_t& smallest) const {
        const __m128i bias = _mm_set1_epi32(INT32_MIN);
        __m128i m = _mm_xor_si128(group(0), bias);
        for (int g = 1; g < kVoices / 4; ++g) m = min_epi32(m, _mm_xor_si128(group(g), bias));
        m = min_epi32(m, _mm_shuffle_epi32(m, 0x4E));
        m = min_epi32(m, _mm_shuffle_epi32(m, 0xB1));  // the minimum in every lane
        smallest = static_cast<uint32_t>(_mm_cvtsi128_si32(m)) ^ 0x80000000u;
        return times_equal(smallest);
    }
#else
    uint32_t times_equal(uint32_t t) const {
        uint32_t equal = 0;
        for (int i = 0; i < kVoices; ++i) equal |= static_cast<uint32_t>(time_[i] == t) << i;
        return equal;
    }
    uint32_t smallest_times(uint32_t& smallest) const {
        smallest = UINT32_MAX;
        for (const uint32_t t : time_) smallest = t < smallest ? t : smallest;
        return times_equal(smallest);
    }
#endif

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
        job.current_voice = &job.voices[__builtin_ctz(due)];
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
