// Reading ORK music modules: the header, texts, instrument register sets and
// the event stream. One reader serves the player, the driver and the tools.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "format/ork_format.h"

namespace fm {

using RegisterSet = std::array<uint8_t, 16>;

// The fixed header before the texts, instruments and music.
inline constexpr std::size_t kHeaderSize = ork::kHeaderSize;

// A module as read: the header's fields, then what they point at.
struct OrkModule : ork::Header {
    std::string title, composer, remark;  // empty when the offset is 0
    std::vector<RegisterSet> instruments;
    std::vector<uint8_t> music;  // from music_offset to the end of the file
};

// The header fields of a file image of at least 40 bytes, taken as they
// stand, without any check.
void decode_header(const std::vector<uint8_t>& file, OrkModule& module);
// Checks and decodes a whole module file image. On failure returns false and
// sets `error` to one line saying what is wrong (no file name, no newline).
bool parse_module(const std::vector<uint8_t>& file, OrkModule& module, std::string& error);
// The largest file taken for a module, the largest the compiler writes.
inline constexpr uint64_t kMaxModuleBytes = ork::kMaxModuleBytes;
// Reads a whole module file. Refuses what is no regular file (a device,
// a pipe, a directory) or is larger than `limit`; `error` then starts
// with the file name.
bool read_module_file(const std::string& path, std::vector<uint8_t>& bytes, std::string& error,
                      uint64_t limit = kMaxModuleBytes);
// Reads the file and parses it; the error then starts with the file name.
bool load_module(const std::string& path, OrkModule& module, std::string& error);

struct Event {
    enum class Kind : uint8_t {
        note_on,           // velocity 0 included (a note-off by convention)
        note_off,          // 0x8n
        key_pressure,      // 0xAn
        controller,        // 0xBn
        program_change,    // 0xCn
        channel_pressure,  // 0xDn
        pitch_bend,        // 0xEn, data1 = LSB, data2 = MSB
        sysex,             // 0xF0 / 0xF7, data in `data`/`length`
        meta,              // 0xFF other than end of track
        end_of_track,      // 0xFF 0x2F
    };
    Kind kind = Kind::end_of_track;
    uint32_t delta = 0;      // ticks since the previous event
    uint64_t tick = 0;       // absolute tick from the start of the music
    std::size_t offset = 0;  // byte offset of the event (its delta) in the block
    uint8_t status = 0;      // effective status byte (running status resolved)
    uint8_t channel = 0;     // 0..15 for channel events
    uint8_t data1 = 0;
    uint8_t data2 = 0;
    uint8_t meta_type = 0;
    const uint8_t* data = nullptr;  // meta / sysex payload (points into the block)
    uint32_t length = 0;
};

// Walks a music block event by event, never reading past its end.
class EventReader {
public:
    enum class Result { event, end, damaged };

    EventReader(const uint8_t* data, std::size_t size);

    // `event`: `e` holds the next event (end_of_track included, once).
    // `end`: the end of track has been returned before.
    // `damaged`: the stream is broken at position() (a truncated event, a
    // data byte with no status to run on, a block that stops without an end
    // of track); error() says how.
    Result next(Event& e);

    std::size_t position() const { return pos_; }
    const std::string& error() const { return error_; }

private:
    const uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
    uint8_t running_status_ = 0;
    uint64_t tick_ = 0;
    bool ended_ = false;
    std::string error_;
};

// Walks a whole music block. True when it is sound up to its end of track;
// `end_tick` is then the tick of that event. Otherwise `error` says what is
// wrong and where, as EventReader::error() does.
bool scan_music(const uint8_t* data, std::size_t size, uint64_t& end_tick, std::string& error);

}  // namespace fm
