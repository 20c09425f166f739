#include "synth/synth_noise.h"

#include <array>

namespace fm::detail {
namespace {

constexpr int kBits = 23;
constexpr uint64_t kPeriod = (uint64_t{1} << kBits) - 1;  // a sample's steps have this order too

// A linear map of the 23-bit state, by the images of the single bits.
using Map = std::array<uint32_t, kBits>;

uint32_t map_bits(const Map& m, uint32_t x) {
    uint32_t y = 0;
    for (int i = 0; i < kBits; ++i)
        if ((x >> i) & 1) y ^= m[i];
    return y;
}

// powers[k]: 2^k samples of steps.
std::array<Map, kBits> build() {
    std::array<Map, kBits> powers{};
    for (int i = 0; i < kBits; ++i) powers[0][i] = next_noise(uint32_t{1} << i);
    for (int k = 1; k < kBits; ++k)
        for (int i = 0; i < kBits; ++i) powers[k][i] = map_bits(powers[k - 1], powers[k - 1][i]);
    return powers;
}

}  // namespace

uint32_t noise_after(uint32_t n, uint64_t samples) {
    static const std::array<Map, kBits> powers = build();
    samples %= kPeriod;
    for (int k = 0; k < kBits; ++k)
        if ((samples >> k) & 1) n = map_bits(powers[k], n);
    return n;
}

}  // namespace fm::detail
