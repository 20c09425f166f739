// Sound files read back, and compared where one should continue another.
#pragma once

#include <cstdint>
#include <sndfile.h>
#include <string>
#include <vector>

namespace melo::testing {

struct Sound {
    int rate = 0, channels = 0;
    std::vector<int16_t> samples;  // interleaved
    std::size_t frames() const { return channels == 0 ? 0 : samples.size() / channels; }
};

inline Sound read_sound(const std::string& path) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    Sound s;
    if (f == nullptr) return s;
    s.rate = info.samplerate;
    s.channels = info.channels;
    s.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
    sf_read_short(f, s.samples.data(), static_cast<sf_count_t>(s.samples.size()));
    sf_close(f);
    return s;
}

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
