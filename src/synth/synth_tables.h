// The chip's read-only tables, built once from their definitions.
#pragma once

#include <array>
#include <cstdint>

namespace fm::detail {

struct ChipTables {
    // -log2(sin) of a quarter wave, 8 fractional bits (256 = 6.02 dB).
    std::array<uint16_t, 256> log_sine{};
    // 2^(i/256) as 10 fractional bits, hidden leading one left out.
    std::array<uint16_t, 256> exponent{};
    // The same ready for the operator: output by total log attenuation
    // (waveform + envelope << 3, below 0x2000; kNegative added for the
    // inverted half), the chip's lookup, shift and sign in one.
    std::array<int16_t, 0x4000> output{};
    // One cycle of each waveform by 10-bit phase: log attenuation
    // (kSilentLog for no output), plus kNegative on negative halves.
    std::array<std::array<uint16_t, 1024>, 4> wave{};
    // Decay/release steps for rates below 48, indexed by the EG timer's
    // carry position: bit R is set when rate R steps on such a sample.
    std::array<uint64_t, 14> slow_step_mask{};
    // Step shift for rates 48..63, by EG timer low bits and sample parity,
    // and as a mask over all rates of those that step (bits 48-63).
    std::array<std::array<std::array<uint8_t, 16>, 2>, 4> fast_shift{};
    std::array<std::array<uint64_t, 2>, 4> fast_step_mask{};
    // Bit 1 (no rate is 1) is set in every sample's mask: an operator whose
    // envelope needs a look whatever its rate points there.
    static constexpr unsigned kAlwaysStep = 1;
};

inline constexpr uint16_t kSilentLog = 0x1000;
inline constexpr uint16_t kNegative = 0x2000;

const ChipTables& chip_tables();

// Frequency multiplier times two (the chip's MULT 0 is one half).
inline constexpr std::array<uint8_t, 16> kMultiplierX2 = {1,  2,  4,  6,  8,  10, 12, 14,
                                                          16, 18, 20, 20, 24, 24, 30, 30};

// Key-scale level ROM by the top four F-number bits, in 0.75 dB (a measured
// curve with no closed form, hence the constants).
inline constexpr std::array<uint8_t, 16> kKeyScaleLevelRom = {0,  32, 40, 45, 48, 51, 53, 55,
                                                              56, 58, 59, 60, 61, 62, 63, 64};

// Right shift of the 6 dB/octave key-scale attenuation per KSL field value:
// the chip orders them none, 3, 1.5, 6 dB/octave.
inline constexpr std::array<uint8_t, 4> kKeyScaleLevelShift = {31, 1, 2, 0};

}  // namespace fm::detail
