// The synthesizer's 16-bit samples as the Web Audio floats the page plays:
// s / 32768, one plane a side. Every path of the page converts here, so a
// render and the worklet's output agree to the bit.
#pragma once

#include <cstddef>
#include <cstdint>

namespace web {

inline void to_planes(const int16_t* interleaved, std::size_t frames, float* left, float* right) {
    for (std::size_t i = 0; i < frames; ++i) {
        left[i] = static_cast<float>(interleaved[2 * i]) / 32768.0f;
        right[i] = static_cast<float>(interleaved[2 * i + 1]) / 32768.0f;
    }
}

}  // namespace web
