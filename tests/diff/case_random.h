// The cases' own random numbers: the same seed gives the same choices with
// every standard library (its distributions do not promise that).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace melodine::diffcheck {

class Rng {
public:
    explicit Rng(uint32_t seed) : state_(seed * 2246822519u + 0x9E3779B9u) { next(); }

    uint32_t next() {
        // xorshift32
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    int pick(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }
    int between(int low, int high) { return low + pick(high - low + 1); }
    bool percent(int p) { return pick(100) < p; }
    template <typename T, std::size_t N>
    const T& one_of(const T (&items)[N]) {
        return items[pick(static_cast<int>(N))];
    }
    template <typename T>
    const T& one_of(const std::vector<T>& items) {
        return items[static_cast<std::size_t>(pick(static_cast<int>(items.size())))];
    }

private:
    uint32_t state_;
};

}  // namespace melodine::diffcheck
