// A WAV file image as the player's file output writes it: a plain 44-byte
// header, 16-bit PCM.
#pragma once

#include <cstdint>
#include <vector>

namespace web {

std::vector<uint8_t> wav_image(const std::vector<int16_t>& interleaved, int channels, int rate);

}  // namespace web
