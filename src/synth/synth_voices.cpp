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
// computes the carrier before the new modulator value is ready.
enum class Voice { fm, additive, bass_drum };

template <Voice kind>
class Pair {
public:
    Pair(const Operator& mod, const Operator& car, int feedback, bool additive, unsigned tremolo)
        : m_(mod, tremolo), c_(car, tremolo), feedback_(feedback), modulated_(!additive) {}

    void render(Operator& mod, Operator& car, const Block& b, int32_t* acc) {
        std::size_t i = 0;
        while (i < b.length) {
            if (m_.restart == Operator::none && c_.restart == Operator::none) {
                if (!m_.idle)
                    i = c_.idle ? stretch<true, false>(b, i, acc) : stretch<true, true>(b, i, acc);
                else if (!c_.idle)
                    i = stretch<false, true>(b, i, acc);
                else
                    break;
                if (i == b.length) break;
            }
            one(mod, car, b, i, acc);
            ++i;
        }
        m_.store(mod);
        c_.store(car);
    }

private:
    static int32_t mix(int32_t mo, int32_t co) {
        if constexpr (kind == Voice::additive) return mo + co;
        if constexpr (kind == Voice::bass_drum) return 2 * co;  // drums sound doubled
        return co;
    }

    // Samples from i on while no envelope needs a look; returns where it
    // stopped.
    template <bool M, bool C>
    std::size_t stretch(const Block& b, std::size_t i, int32_t* acc) {
        uint64_t wakes = 0;
        if constexpr (M) wakes |= b.modulator_wakes(m_.rate);
        if constexpr (C) wakes |= b.carrier_wakes(c_.rate);
        wakes >>= i;
        const std::size_t end = wakes ? std::min(b.length, i + std::countr_zero(wakes)) : b.length;
        for (; i < end; ++i) {
            const int32_t delayed = m_.out;
            int32_t mo = 0, co = 0;
            if constexpr (M) mo = m_.run(m_.phase10() + feedback_(m_), b.output);
            if constexpr (C) co = c_.run(c_.phase10() + (modulated_ ? delayed : 0), b.output);
            acc[i] += mix(mo, co);
        }
        return end;
    }

    // Any sample: key-on restarts, envelope steps, operators falling silent.
    void one(Operator& mod, Operator& car, const Block& b, std::size_t i, int32_t* acc) {
        const int32_t delayed = m_.out;
        int32_t mo = 0, co = 0;
        if (!m_.idle) mo = m_.run_full(m_.phase10() + feedback_(m_), b.output, b.eg[i + 1], mod);
        if (!c_.idle) co = c_.run_full(c_.phase10() + (modulated_ ? delayed : 0), b.output, b.eg[i], car);
        acc[i] += mix(mo, co);
    }

    Lane m_, c_;
    Feedback feedback_;
    bool modulated_;
};

}  // namespace

void melodic_block(Operator& mod, Operator& car, int feedback, bool additive, const Block& b, int32_t* acc) {
    if (additive)
        Pair<Voice::additive>(mod, car, feedback, true, b.tremolo).render(mod, car, b, acc);
    else
        Pair<Voice::fm>(mod, car, feedback, false, b.tremolo).render(mod, car, b, acc);
}

void bass_drum_block(Operator& mod, Operator& car, int feedback, bool additive, const Block& b,
                     int32_t* acc) {
    Pair<Voice::bass_drum>(mod, car, feedback, additive, b.tremolo).render(mod, car, b, acc);
}

}  // namespace fm::detail
