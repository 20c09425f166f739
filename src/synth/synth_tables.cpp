// Builds the chip's ROMs from their definitions rather than pasting them:
// the integer rounding below reproduces the chip's values.
#include "synth/synth_tables.h"

#include <cmath>
#include <numbers>

namespace fm::detail {
namespace {

ChipTables build() {
    ChipTables t;
    for (int i = 0; i < 256; ++i) {
        // Sample points sit half a step in, so the table never holds log(0).
        const double s = std::sin((i + 0.5) * std::numbers::pi / 512.0);
        t.log_sine[i] = static_cast<uint16_t>(std::lround(-std::log2(s) * 256.0));
        t.exponent[i] = static_cast<uint16_t>(std::lround(std::exp2(i / 256.0) * 1024.0) - 1024);
    }
    // More attenuation, less output: the fraction indexes the table
    // backwards, the integer part shifts. Negative halves are the one's
    // complement, as the chip's XOR gives.
    for (int l = 0; l < 0x2000; ++l) {
        const int magnitude = ((t.exponent[255 - (l & 0xFF)] | 0x400) << 1) >> (l >> 8);
        t.output[l] = static_cast<int16_t>(magnitude);
        t.output[kNegative + l] = static_cast<int16_t>(~magnitude);
    }

    // The second quarter of the sine mirrors the first. Half-sine (1) keeps
    // the positive half, abs-sine (2) folds the negative half up, and the
    // pulses (3) keep the first quarter of each half, both positive.
    for (int p = 0; p < 1024; ++p) {
        const uint16_t quarter = t.log_sine[(p & 0x100) ? (~p & 0xFF) : (p & 0xFF)];
        const bool second_half = p & 0x200;
        t.wave[0][p] = static_cast<uint16_t>(quarter + (second_half ? kNegative : 0));
        t.wave[1][p] = second_half ? kSilentLog : quarter;
        t.wave[2][p] = quarter;
        t.wave[3][p] = (p & 0x100) ? kSilentLog : t.log_sine[p & 0xFF];
    }

    // A rate R = 4*hi + lo (hi < 12) steps once per carry of EG timer bit
    // 11-hi, and lo adds the carries of the next two bits (lo bit 1 the
    // nearer one): 4, 5, 6 or 7 steps where rate hi alone gives 4.
    for (int carry = 1; carry <= 13; ++carry) {
        uint64_t mask = 0;
        for (int rate = 4; rate < 48; ++rate) {
            const int hi = rate >> 2, lo = rate & 3;
            const int pos = carry + hi;
            if (pos == 12 || (pos == 13 && (lo & 2)) || (pos == 14 && (lo & 1))) mask |= uint64_t{1} << rate;
        }
        t.slow_step_mask[carry] = mask;
    }

    // Rates 48..63 step every sample (12 every other one) by 2^(hi-12),
    // doubled on lo of the four timer phases; capped at 4 per sample.
    static constexpr uint8_t kExtra[4][4] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 1, 0}, {1, 1, 1, 0}};
    for (int phase = 0; phase < 4; ++phase)
        for (int odd = 0; odd < 2; ++odd)
            for (int r = 0; r < 16; ++r) {
                const int hi = (r >> 2) + 12, lo = r & 3;
                int shift = (hi & 3) + kExtra[lo][phase];
                if (shift > 3) shift = 3;
                if (shift == 0) shift = odd;
                t.fast_shift[phase][odd][r] = static_cast<uint8_t>(shift);
                if (shift != 0) t.fast_step_mask[phase][odd] |= uint64_t{1} << (48 + r);
            }
    for (auto& phase : t.fast_step_mask)
        for (uint64_t& mask : phase) mask |= uint64_t{1} << ChipTables::kAlwaysStep;
    return t;
}

}  // namespace

const ChipTables& chip_tables() {
    static const ChipTables tables = build();
    return tables;
}

}  // namespace fm::detail
