// A sound file the programs wrote, read back as 16-bit samples.
#pragma once

#include <sndfile.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace melodine::testing {

struct Sound {
    int rate = 0, channels = 0;
    std::vector<int16_t> samples;  // interleaved
    std::size_t frames() const { return channels == 0 ? 0 : samples.size() / channels; }
    double seconds() const { return rate == 0 ? 0 : double(samples.size()) / channels / rate; }
    int peak() const {
        int p = 0;
        for (const int16_t s : samples) p = std::max(p, std::abs(int(s)));
        return p;
    }
};

// An empty sound when the file cannot be read.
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

}  // namespace melodine::testing
