// The noise generator of rhythm mode: a 23-bit LFSR (taps 0 and 14, period
// 2^23 - 1) that steps once per operator slot, 18 times a sample. The snare
// reads bit 0 as it stands at its slot; the hi-hat, three slots earlier in
// the next sample, finds that bit's successor 15 places up.
#pragma once

#include <cstdint>

namespace fm::detail {

inline constexpr int kNoiseHiHatBit = 15;

// A sample's 18 steps at once: the new top bits are bit i ^ bit i+14, and
// from the tenth on bit i+14 is itself one of the new bits.
inline uint32_t next_noise(uint32_t n) {
    const uint32_t x = n ^ (n >> 14);
    const uint32_t fed = (x ^ ((x & 0x1FF) << 9)) & 0x3FFFF;
    return (n >> 18) | (fed << 5);
}

// The generator `samples` samples on, in a few dozen steps however many:
// a sample's steps are linear over GF(2), so their powers compose. Only
// rhythm mode reads the generator; the rest of the time it is left to run
// on unseen.
uint32_t noise_after(uint32_t n, uint64_t samples);

}  // namespace fm::detail
