/*
 * Builds a WAV file in memory: a 44-byte header, then the samples, with each number written low
 * byte first by shifting, whatever the machine's byte order. Sizes are computed before anything is
 * written, so no field needs patching later.
 */
#include "wav_image.h"

#include <cstring>

namespace web {

namespace {
void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void put_tag(std::vector<uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }
}  // namespace

std::vector<uint8_t> wav_image(const std::vector<int16_t>& interleaved, int channels, int rate) {
    const auto data_bytes = static_cast<uint32_t>(interleaved.size() * 2);
    const auto block = static_cast<uint16_t>(2 * channels);
    std::vector<uint8_t> out;
    out.reserve(44 + data_bytes);
    put_tag(out, "RIFF");
    // The RIFF size leaves out its own tag and size field: 44 - 8 = 36.
    put32(out, 36 + data_bytes);
    put_tag(out, "WAVE");
    put_tag(out, "fmt ");
    put32(out, 16);
    put16(out, 1);  // PCM
    put16(out, static_cast<uint16_t>(channels));
    put32(out, static_cast<uint32_t>(rate));
    // Bytes per second: 44100 stereo frames of 4 bytes give 176400.
    put32(out, static_cast<uint32_t>(rate) * block);
    put16(out, block);
    put16(out, 16);
    put_tag(out, "data");
    put32(out, data_bytes);
    for (const int16_t s : interleaved) put16(out, static_cast<uint16_t>(s));
    return out;
}

}  // namespace web
