// Sound files compared where one should continue another.
#pragma once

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

}  // namespace melo::testing
