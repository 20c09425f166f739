// Sound files compared where one should continue another.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "support/sound_file.h"

namespace melo::testing {

using melodine::testing::read_sound;
using melodine::testing::Sound;

// How far `part` differs from `whole` from frame `at` on: the energy of the
// difference over the energy of `whole` there (0 for the same samples).
inline double difference_from(const Sound& whole, std::size_t at, const Sound& part) {
    const std::size_t n = std::min(part.frames(), whole.frames() > at ? whole.frames() - at : 0);
    double diff = 0, ref = 0;
    for (std::size_t i = 0; i < 2 * n; ++i) {
        const double a = whole.samples[2 * at + i], b = part.samples[i];
        diff += (a - b) * (a - b);
        ref += a * a;
    }
    return n == 0 || ref == 0 ? 1e9 : diff / ref;
}

// The smallest difference for a start within `slack` frames of `at`.
inline double best_difference(const Sound& whole, std::size_t at, const Sound& part, std::size_t slack) {
    double best = 1e9;
    for (std::size_t s = at > slack ? at - slack : 0; s <= at + slack; ++s)
        best = std::min(best, difference_from(whole, s, part));
    return best;
}

// `whole` is `first` then `second`, sample for sample (a watched run's
// output against the two versions rendered alone).
inline void expect_first_then_second(const std::string& whole, const std::string& first,
                                     const std::string& second) {
    const Sound a = read_sound(first), b = read_sound(second);
    const Sound out = read_sound(whole);
    ASSERT_GT(a.frames(), 0u);
    ASSERT_EQ(out.frames(), a.frames() + b.frames());
    EXPECT_EQ(difference_from(out, 0, a), 0);
    EXPECT_EQ(difference_from(out, a.frames(), b), 0);
}

}  // namespace melo::testing
