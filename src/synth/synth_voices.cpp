// Two-operator voices over a block: melodic channels and the bass drum.
// The inner loops come in one variant per set of sounding operators and run
// from one sample where an envelope needs a look to the next.
#include <algorithm>
#include <bit>

#include "synth/synth_block.h"
#include "synth/synth_operator.h"

namespace fm::detail {
namespace {

// Feedback feeds the modulator the mean of its last two outputs, scaled so
// FB n is a modulation index of pi/16 * 2^(n-1).
struct Feedback {
    explicit Feedback(int fb) : shift(fb ? 9 - fb : 0), mask(fb ? ~0 : 0) {}
    int32_t operator()(const Lane& m) const { return ((m.out + m.prev) >> shift) & mask; }
    unsigned shift;
    int32_t mask;
};

// The carrier hears the modulator's output of the previous sample: the chip
// computes the carrier before the new modulator value is ready. Added to the
// carrier, the modulator sounds with the same delay. The bass drum's pair
// runs in step instead, the carrier hearing this sample's modulator, both on
// the drums' EG timer.
enum class Voice { fm, additive, bass_drum };

template <Voice kind>
class Pair {
public:
    Pair(const Operator& mod, const Operator& car, int feedback, bool additive, unsigned tremolo)
        : m_(mod, tremolo), c_(car, tremolo), feedback_(feedback), modulated_(!additive) {}

    void render(Operator& mod, Operator& car, const Block& b, int32_t* acc) {
        begin(acc);
        std::size_t i = 0;
        while (i < b.length) {
            if (!m_.restart && !c_.restart) {
                if (!c_.idle)
                    i = m_.idle ? stretch<false, true>(b, i, acc) : stretch<true, true>(b, i, acc);
                else if (!m_.idle)
                    i = stretch<true, false>(b, i, acc);
                else
                    break;
                if (i == b.length) break;
            }
            one(mod, car, b, i, acc);
            ++i;
        }
        end(mod, car, b, i, acc);
    }

    // The same a sample at a time, for two channels rendered side by side
    // (whose chains of feedback then overlap): begin, sample i for every i
    // from 0 (while both operators sound and no envelope needs a look,
    // plain_sample), end with where it stopped.
    void begin(int32_t* acc) {
        if constexpr (kind != Voice::additive) {
            // Added to the carrier up to the last sample: it still sounds.
            acc[0] += m_.sound;
            m_.sound = 0;
        }
    }
    // Both operators sound, neither restarts: plain samples up to the
    // returned one.
    bool plain() const { return !m_.restart && !c_.restart && !m_.idle && !c_.idle; }
    std::size_t plain_end(const Block& b, std::size_t i) const {
        const uint64_t wakes = (wakes_of<true, true>(b) >> i);
        return wakes ? std::min(b.length, i + std::countr_zero(wakes)) : b.length;
    }
    [[gnu::always_inline]] void plain_sample(const Block& b, std::size_t i, int32_t* acc) {
        sample_body<true, true>(b, i, acc);
    }
    // Sample i as render takes it; once both operators are silent the rest
    // of the block is skipped.
    void sample(Operator& mod, Operator& car, const Block& b, std::size_t i, int32_t* acc) {
        if (stopped_at_ <= i) return;
        if (!m_.restart && !c_.restart) {
            if (c_.idle && m_.idle) {
                stopped_at_ = i;
                return;
            }
            const uint64_t wakes = !c_.idle ? (m_.idle ? wakes_of<false, true>(b) : wakes_of<true, true>(b))
                                            : wakes_of<true, false>(b);
            if (((wakes >> i) & 1) == 0) {
                if (!c_.idle)
                    m_.idle ? sample_body<false, true>(b, i, acc) : sample_body<true, true>(b, i, acc);
                else
                    sample_body<true, false>(b, i, acc);
                return;
            }
        }
        one(mod, car, b, i, acc);
    }
    void end(Operator& mod, Operator& car, const Block& b, int32_t* acc) {
        end(mod, car, b, std::min(stopped_at_, b.length), acc);
    }

private:
    void end(Operator& mod, Operator& car, const Block& b, std::size_t i, int32_t* acc) {
        // An idle modulator goes on for as long as its carrier sounds.
        if (m_.idle) m_.quiet_from = i;
        if constexpr (kind == Voice::additive) {
            // Both fell silent: the modulator's last output still sounds.
            if (i < b.length) {
                acc[i] += m_.sound;
                m_.sound = 0;
            }
        }
        m_.finish(mod, b.length);
        c_.finish(car, b.length);
    }

    static constexpr bool kDrum = kind == Voice::bass_drum;

    // What the carrier hears, given the modulator's output of the sample
    // before (`delayed`) and of this one (`mo`).
    int32_t heard(int32_t delayed, int32_t mo) const {
        if (!modulated_) return 0;
        return kDrum ? mo : delayed;
    }
    // What sounds, given what the modulator sounded the sample before.
    static int32_t mix(int32_t sounded, int32_t co) {
        if constexpr (kind == Voice::additive) return sounded + co;
        if constexpr (kDrum) return 2 * co;  // drums sound doubled
        return co;
    }

    // Samples from i on while no envelope needs a look; returns where it
    // stopped. M and C: modulator and carrier sound; an idle modulator still
    // gives the carrier its -1s of inverted halves.
    template <bool M, bool C>
    std::size_t stretch(const Block& b, std::size_t i, int32_t* acc) {
        const uint64_t wakes = wakes_of<M, C>(b) >> i;
        const std::size_t end = wakes ? std::min(b.length, i + std::countr_zero(wakes)) : b.length;
        for (; i < end; ++i) sample_body<M, C>(b, i, acc);
        return end;
    }
    // The samples of the block at which the sounding operators' envelopes
    // need a look.
    template <bool M, bool C>
    uint64_t wakes_of(const Block& b) const {
        uint64_t wakes = 0;
        if constexpr (M) wakes |= kDrum ? b.drum_wakes(m_.rate) : b.modulator_wakes(m_.rate);
        if constexpr (C) wakes |= kDrum ? b.drum_wakes(c_.rate) : b.carrier_wakes(c_.rate);
        return wakes;
    }
    // Forced inline: in a program linked as one unit the compiler's budget
    // runs out and calls it per sample (27 M frames a second against 42).
    template <bool M, bool C>
    [[gnu::always_inline]] void sample_body(const Block& b, std::size_t i, int32_t* acc) {
        const int32_t delayed = m_.out, sounded = m_.sound;
        const int32_t mo = m_.run(m_.phase10() + feedback_(m_), b.output);
        int32_t co = 0;
        if constexpr (C) co = c_.run(c_.phase10() + heard(delayed, mo), b.output);
        if constexpr (kind == Voice::additive) m_.sound = M ? mo : 0;
        acc[i] += mix(sounded, co);
    }

    // Any sample: key-on restarts, envelope steps, operators falling silent.
    void one(Operator& mod, Operator& car, const Block& b, std::size_t i, int32_t* acc) {
        const int32_t delayed = m_.out, sounded = m_.sound;
        const bool mod_sounds = !m_.idle;
        int32_t mo = 0, co = 0;
        if (mod_sounds)
            mo = m_.run_full(m_.phase10() + feedback_(m_), b.output, kDrum ? b.drum_eg(i) : b.modulator_eg(i),
                             mod, i);
        else if (!c_.idle)
            mo = m_.run(m_.phase10() + feedback_(m_), b.output);
        if (!c_.idle)
            co = c_.run_full(c_.phase10() + heard(delayed, mo), b.output,
                             kDrum ? b.drum_eg(i) : b.carrier_eg(i), car, i);
        if constexpr (kind == Voice::additive) m_.sound = mod_sounds ? mo : 0;
        acc[i] += mix(sounded, co);
    }

    Lane m_, c_;
    Feedback feedback_;
    bool modulated_;
    std::size_t stopped_at_ = SIZE_MAX;  // the sample from which both were silent
};

// Two channels through one block side by side: the one's chain of feedback
// (each sample waits on the last) overlaps the other's. Where either needs
// more than plain samples, each takes sample by sample its own way.
template <class A, class B>
void render_side_by_side(A a, B b2, Operator* ops[4], const Block& b, int32_t* acc[2]) {
    a.begin(acc[0]);
    b2.begin(acc[1]);
    std::size_t i = 0;
    while (i < b.length) {
        if (a.plain() && b2.plain()) {
            const std::size_t end = std::min(a.plain_end(b, i), b2.plain_end(b, i));
            for (; i < end; ++i) {
                a.plain_sample(b, i, acc[0]);
                b2.plain_sample(b, i, acc[1]);
            }
            if (i == b.length) break;
        }
        a.sample(*ops[0], *ops[1], b, i, acc[0]);
        b2.sample(*ops[2], *ops[3], b, i, acc[1]);
        ++i;
    }
    a.end(*ops[0], *ops[1], b, acc[0]);
    b2.end(*ops[2], *ops[3], b, acc[1]);
}

}  // namespace

void melodic_block(Operator& mod, Operator& car, int feedback, bool additive, const Block& b, int32_t* acc) {
    if (additive)
        Pair<Voice::additive>(mod, car, feedback, true, b.tremolo).render(mod, car, b, acc);
    else
        Pair<Voice::fm>(mod, car, feedback, false, b.tremolo).render(mod, car, b, acc);
}

// Kept out of the render loop: inlined there (link-time optimisation does),
// the loop runs out of registers and the pair gains nothing (42 M frames a
// second against 25 with nine voices).
[[gnu::noinline]] void melodic_blocks(const MelodicChannel& x, const MelodicChannel& y, const Block& b) {
    Operator* ops[4] = {&x.mod, &x.car, &y.mod, &y.car};
    int32_t* acc[2] = {x.acc, y.acc};
    using Fm = Pair<Voice::fm>;
    using Added = Pair<Voice::additive>;
    if (!x.additive && !y.additive)
        render_side_by_side(Fm(x.mod, x.car, x.feedback, false, b.tremolo),
                            Fm(y.mod, y.car, y.feedback, false, b.tremolo), ops, b, acc);
    else if (!x.additive)
        render_side_by_side(Fm(x.mod, x.car, x.feedback, false, b.tremolo),
                            Added(y.mod, y.car, y.feedback, true, b.tremolo), ops, b, acc);
    else if (!y.additive)
        render_side_by_side(Added(x.mod, x.car, x.feedback, true, b.tremolo),
                            Fm(y.mod, y.car, y.feedback, false, b.tremolo), ops, b, acc);
    else
        render_side_by_side(Added(x.mod, x.car, x.feedback, true, b.tremolo),
                            Added(y.mod, y.car, y.feedback, true, b.tremolo), ops, b, acc);
}

void bass_drum_block(Operator& mod, Operator& car, int feedback, bool additive, const Block& b,
                     int32_t* acc) {
    Pair<Voice::bass_drum>(mod, car, feedback, additive, b.tremolo).render(mod, car, b, acc);
}

}  // namespace fm::detail
