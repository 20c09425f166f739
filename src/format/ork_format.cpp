/*
 * Turns the module header into its stored bytes and back, and writes delta times in variable
 * length. Each field is copied on its own to its fixed offset, so neither the host's byte order
 * nor the padding of the struct reaches the file.
 */
#include "format/ork_format.h"

#include <cstring>

namespace ork {
namespace {

// Low byte first: 12428 (0x308C) is stored as 8C 30.
void put_word(uint8_t* p, uint16_t value) {
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
}

uint16_t word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

// The fields cover all 40 bytes without a gap, so `out` needs that much room but no clearing.
void encode_header(const Header& h, uint8_t* out) {
    std::memcpy(out + field::magic, h.magic.data(), h.magic.size());
    put_word(out + field::version, h.version);
    put_word(out + field::instrument_offset, h.instrument_offset);
    put_word(out + field::music_offset, h.music_offset);
    put_word(out + field::ticks_per_quarter, h.ticks_per_quarter);
    put_word(out + field::ticks_per_second, h.ticks_per_second);
    put_word(out + field::title_offset, h.title_offset);
    put_word(out + field::composer_offset, h.composer_offset);
    put_word(out + field::remark_offset, h.remark_offset);
    std::memcpy(out + field::channel_in_use, h.channel_in_use.data(), h.channel_in_use.size());
    put_word(out + field::instrument_count, h.instrument_count);
    put_word(out + field::tempo, h.tempo);
}

// Copies whatever it finds; checking the magic and version is left to the caller.
Header decode_header(const uint8_t* in) {
    Header h;
    std::memcpy(h.magic.data(), in + field::magic, h.magic.size());
    h.version = word(in + field::version);
    h.instrument_offset = word(in + field::instrument_offset);
    h.music_offset = word(in + field::music_offset);
    h.ticks_per_quarter = word(in + field::ticks_per_quarter);
    h.ticks_per_second = word(in + field::ticks_per_second);
    h.title_offset = word(in + field::title_offset);
    h.composer_offset = word(in + field::composer_offset);
    h.remark_offset = word(in + field::remark_offset);
    std::memcpy(h.channel_in_use.data(), in + field::channel_in_use, h.channel_in_use.size());
    h.instrument_count = word(in + field::instrument_count);
    h.tempo = word(in + field::tempo);
    return h;
}

void append_quantity(std::vector<uint8_t>& out, uint64_t value) {
    // The cap leaves 28 bits, which is what keeps `n` within the four groups.
    value = value < kMaxDelta ? value : kMaxDelta;
    uint8_t groups[4];
    int n = 0;
    // Groups are collected lowest first and written in reverse, the top bit set on all but the
    // last. 200 becomes 81 48; 0 still gives one byte.
    do {
        groups[n++] = value & 0x7F;
        value >>= 7;
    } while (value != 0);
    for (int i = n - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(groups[i] | (i > 0 ? 0x80 : 0)));
}

}  // namespace ork
