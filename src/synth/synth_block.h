// A block of samples as the render loop hands it to the voices: up to 64
// samples that no LFO step splits, with the EG timer's verdicts for each
// worked out once for all operators.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "synth/synth_envelope.h"
#include "synth/synth_noise.h"
#include "synth/synth_state.h"
#include "synth/synth_tables.h"

namespace fm::detail {

inline constexpr std::size_t kBlock = 64;

class Block {
public:
    std::size_t length = 0;
    unsigned tremolo = 0;
    const int16_t* output = nullptr;  // ChipTables::output

    // A new block of n samples from `clock`.
    void start(uint64_t clock, std::size_t n, unsigned block_tremolo, const ChipTables& tables) {
        length = n;
        tremolo = block_tremolo;
        output = tables.output.data();
        for (std::size_t k = 0; k <= n + 1; ++k) eg_[k] = envelope_clock(clock + k - 1, tables);
        known_ = 0;
    }

    // Sample i's EG timer as the slots see it: carriers on time, modulators
    // one sample ahead, the rhythm drums one behind.
    const EnvelopeClock& carrier_eg(std::size_t i) const { return eg_[i + 1]; }
    const EnvelopeClock& modulator_eg(std::size_t i) const { return eg_[i + 2]; }
    const EnvelopeClock& drum_eg(std::size_t i) const { return eg_[i]; }

    // The samples (bit i: sample i) at which rate R steps, for each view;
    // worked out when first asked, since few rates are in use at a time.
    uint64_t carrier_wakes(unsigned rate) const {
        learn(rate);
        return (low_[rate] >> 1) | (uint64_t{high_[rate] & 1u} << 63);
    }
    uint64_t modulator_wakes(unsigned rate) const {
        learn(rate);
        return (low_[rate] >> 2) | (uint64_t{high_[rate]} << 62);
    }
    uint64_t drum_wakes(unsigned rate) const {
        learn(rate);
        return low_[rate];
    }

private:
    void learn(unsigned rate) const {
        if ((known_ >> rate) & 1) return;
        uint64_t low = 0;
        uint8_t high = 0;
        const std::size_t last = length + 1;
        for (std::size_t k = 0; k <= last && k < 64; ++k) low |= ((eg_[k].step_mask >> rate) & 1) << k;
        for (std::size_t k = 64; k <= last; ++k)
            high = static_cast<uint8_t>(high | (((eg_[k].step_mask >> rate) & 1) << (k - 64)));
        low_[rate] = low;
        high_[rate] = high;
        known_ |= uint64_t{1} << rate;
    }

    // eg_[k] is the EG timer at clock + k - 1.
    std::array<EnvelopeClock, kBlock + 2> eg_{};
    // By rate: bits k = 0-63 and 64-65 of the samples eg_ steps at.
    mutable std::array<uint64_t, 64> low_{};
    mutable std::array<uint8_t, 64> high_{};
    mutable uint64_t known_ = 0;
};

// A two-operator channel added into acc[0, length).
void melodic_block(Operator& mod, Operator& car, int feedback, bool additive, const Block& b, int32_t* acc);
// Two of them at once, the same samples as one after the other, faster.
struct MelodicChannel {
    Operator& mod;
    Operator& car;
    int feedback;
    bool additive;
    int32_t* acc;
};
void melodic_blocks(const MelodicChannel& x, const MelodicChannel& y, const Block& b);
// The bass drum: the same voice, but only its carrier sounds, twice as loud.
void bass_drum_block(Operator& mod, Operator& car, int feedback, bool additive, const Block& b, int32_t* acc);
// Hi-hat and snare into acc7, tom-tom and cymbal into acc8; moves the noise
// generator on by the block.
void percussion_block(State& st, const Block& b, int32_t* acc7, int32_t* acc8);

// An operator left out of a block (its channel silent) still turns its
// phase.
inline void turn_idle(Operator& op, std::size_t n) {
    op.phase = (op.phase + op.phase_step * static_cast<uint32_t>(n)) & ((1u << kPhaseBits) - 1);
}

}  // namespace fm::detail
