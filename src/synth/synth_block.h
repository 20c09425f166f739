// A block of samples as the render loop hands it to the voices: up to 64
// samples that no LFO step splits, with the EG timer's verdicts for each
// worked out once for all operators.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "synth/synth_envelope.h"
#include "synth/synth_state.h"
#include "synth/synth_tables.h"

namespace fm::detail {

inline constexpr std::size_t kBlock = 64;

class Block {
public:
    std::size_t length = 0;
    unsigned tremolo = 0;
    const int16_t* output = nullptr;  // ChipTables::output
    // eg[i] is sample i's EG timer as carrier slots see it; modulator slots
    // see it one sample ahead, eg[i + 1].
    std::array<EnvelopeClock, kBlock + 1> eg{};

    // A new block of n samples from `clock`.
    void start(uint64_t clock, std::size_t n, unsigned block_tremolo, const ChipTables& tables) {
        length = n;
        tremolo = block_tremolo;
        output = tables.output.data();
        for (std::size_t i = 0; i <= n; ++i) eg[i] = envelope_clock(clock + i, tables);
        known_ = 0;
    }

    // The samples (bit i: sample i) at which rate R steps, as carrier and
    // as modulator slots see them; worked out when first asked, since few
    // rates are in use at a time.
    uint64_t carrier_wakes(unsigned rate) const {
        if (!((known_ >> rate) & 1)) learn(rate);
        return wakes_[rate];
    }
    uint64_t modulator_wakes(unsigned rate) const {
        if (!((known_ >> rate) & 1)) learn(rate);
        return (wakes_[rate] >> 1) | (((last_wakes_ >> rate) & 1) << 63);
    }

private:
    void learn(unsigned rate) const {
        uint64_t w = 0;
        const std::size_t n = length < 64 ? length : 63;
        for (std::size_t i = 0; i <= n; ++i) w |= ((eg[i].step_mask >> rate) & 1) << i;
        wakes_[rate] = w;
        // eg holds kBlock + 1 entries.
        // cppcheck-suppress containerOutOfBounds
        const uint64_t last = length == 64 ? (eg[64].step_mask >> rate) & 1 : 0;
        last_wakes_ = (last_wakes_ & ~(uint64_t{1} << rate)) | (last << rate);
        known_ |= uint64_t{1} << rate;
    }

    // By rate: bits 0-63 of the samples it steps at, bit 64 (sample 64,
    // seen by modulators only) apart.
    mutable std::array<uint64_t, 64> wakes_{};
    mutable uint64_t last_wakes_ = 0, known_ = 0;
};

// A two-operator channel added into acc[0, length).
void melodic_block(Operator& mod, Operator& car, int feedback, bool additive, const Block& b, int32_t* acc);
// The bass drum: the same voice, but only its carrier sounds, twice as loud.
void bass_drum_block(Operator& mod, Operator& car, int feedback, bool additive, const Block& b, int32_t* acc);
// Hi-hat and snare into acc7, tom-tom and cymbal into acc8; moves the noise
// generator on by the block.
void percussion_block(State& st, const Block& b, int32_t* acc7, int32_t* acc8);

// The noise generator: a 23-bit LFSR (taps 0 and 14, period 2^23 - 1).
inline uint32_t next_noise(uint32_t n) { return (n >> 1) | (((n ^ (n >> 14)) & 1) << 22); }

}  // namespace fm::detail
