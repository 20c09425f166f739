// The ORK music module, defined once for everything that writes, reads,
// lists, plays or exports it:
//   header (40 bytes, little-endian words), texts, instrument register
//   sets (16 bytes each), then one MIDI-style event stream.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ork {

inline constexpr std::array<char, 4> kMagic = {'O', 'R', 'K', 'A'};
inline constexpr uint16_t kVersion = 0x0101;
inline constexpr std::size_t kHeaderSize = 40;
inline constexpr std::size_t kTextArea = 2532;  // room for the texts after the header
inline constexpr std::size_t kRegisterSetSize = 16;
// The largest module: every tool reads a module whole with 32-bit sizes,
// and the compiler writes none larger.
inline constexpr uint64_t kMaxModuleBytes = 0xFFFFFFFFu;

// Byte offsets of the header's fields.
namespace field {
inline constexpr std::size_t magic = 0;
inline constexpr std::size_t version = 4;
inline constexpr std::size_t instrument_offset = 6;
inline constexpr std::size_t music_offset = 8;
inline constexpr std::size_t ticks_per_quarter = 10;
inline constexpr std::size_t ticks_per_second = 12;
inline constexpr std::size_t title_offset = 14;
inline constexpr std::size_t composer_offset = 16;
inline constexpr std::size_t remark_offset = 18;
inline constexpr std::size_t channel_in_use = 20;  // 16 bytes
inline constexpr std::size_t instrument_count = 36;
inline constexpr std::size_t tempo = 38;
}  // namespace field

// Controllers the compiler writes into the stream.
inline constexpr uint8_t kMarkerController = 102;  // value: the marker, 1 to 255
inline constexpr uint8_t kModeController = 103;    // 0 melody, 1 percussion
inline constexpr uint8_t kSidesController = 106;   // two events: left (bit 6 set), then right
inline constexpr uint8_t kSideLeftEvent = 64;      // first event: 64 + 32 when the left side sounds
inline constexpr uint8_t kSideOn = 32;             // either event: this side sounds

// The driver's clock: the PC timer's input, divided down to the tick rate.
inline constexpr uint32_t kTimerHz = 1193180;
constexpr uint16_t timer_divisor(uint32_t ticks_per_second) {
    return ticks_per_second == 0 ? 0 : static_cast<uint16_t>(kTimerHz / ticks_per_second);
}
inline constexpr uint16_t kDefaultTickRate = 96;
inline constexpr uint16_t kDefaultDivisor = timer_divisor(kDefaultTickRate);  // 12428
static_assert(kDefaultDivisor == 12428);

// The header's fields, as stored.
struct Header {
    std::array<char, 4> magic{};
    uint16_t version = 0;
    uint16_t instrument_offset = 0;
    uint16_t music_offset = 0;
    uint16_t ticks_per_quarter = 0;
    uint16_t ticks_per_second = 0;
    uint16_t title_offset = 0;
    uint16_t composer_offset = 0;
    uint16_t remark_offset = 0;
    std::array<uint8_t, 16> channel_in_use{};
    uint16_t instrument_count = 0;
    uint16_t tempo = 0;
};

// A delta as the stream (and a MIDI file) writes it: 7-bit groups, the most
// significant first, at most four, so larger values are held at kMaxDelta.
void append_quantity(std::vector<uint8_t>& out, uint64_t value);

// The 40 bytes of the header, and back; `in` holds at least 40 bytes.
void encode_header(const Header& h, uint8_t* out);
Header decode_header(const uint8_t* in);

// The largest delta time the stream's variable-length quantities hold.
inline constexpr uint32_t kMaxDelta = 0x0FFFFFFF;

}  // namespace ork
