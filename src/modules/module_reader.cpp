/*
 * Turns the bytes of an ORK module file into an OrkModule, and its music block into a sequence of
 * events. load_module reads the file and hands it to parse_module, which takes the header, holds
 * its offsets against the file size and copies out what they point at; the music is copied there
 * without being looked into. Walking it is what shows whether it is sound: EventReader carries the
 * position, the running status and the tick from one call of next to the following one, so events
 * can only be read in order from the start. scan_music makes that walk for the verdict and the
 * final tick alone.
 */
#include "modules/module_reader.h"

#include "format/ork_format.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "modules/format_text.h"
#include "platform/whole_file.h"

namespace fm {

namespace {

constexpr std::size_t kRegisterSetSize = ork::kRegisterSetSize;
// As many sets as a 7-bit program number can pick.
constexpr std::size_t kMaxInstruments = 128;

// A text offset of 0 means "no text"; any other must point past the header
// at a zero-terminated string that ends inside the file.
bool read_text(const std::vector<uint8_t>& file, uint16_t offset, const char* name, std::string& text,
               std::string& error) {
    text.clear();
    if (offset == 0) return true;
    if (offset < kHeaderSize) {
        error = format("%s offset %u points into the header", name, unsigned{offset});
        return false;
    }
    if (offset >= file.size()) {
        error = format("%s offset %u is past the end of the file (%zu bytes)", name, unsigned{offset},
                       file.size());
        return false;
    }
    const auto begin = file.begin() + offset;
    // The search stops at the end of the file, so a text whose zero is missing is reported rather
    // than read past the end.
    const auto zero = std::find(begin, file.end(), uint8_t{0});
    if (zero == file.end()) {
        error = format("%s at offset %u has no terminating zero", name, unsigned{offset});
        return false;
    }
    text.assign(begin, zero);
    return true;
}

}  // namespace

// Reads from file.data() with no size check, so the caller must have made sure of kHeaderSize
// bytes, as parse_module does. Only the header part is assigned; texts, instruments and music are
// left empty.
void decode_header(const std::vector<uint8_t>& file, OrkModule& m) {
    m = OrkModule{};
    static_cast<ork::Header&>(m) = ork::decode_header(file.data());
}

// The checks run from the header outwards and stop at the first failure. On failure the module may
// be partly filled: header fields stay once decoded, and so may instruments and texts, while the
// music, copied last, is still empty.
bool parse_module(const std::vector<uint8_t>& file, OrkModule& m, std::string& error) {
    m = OrkModule{};
    if (file.size() < kHeaderSize) {
        error = format("too short for a module header (%zu bytes, need %zu)", file.size(), kHeaderSize);
        return false;
    }
    decode_header(file, m);
    if (std::memcmp(m.magic.data(), ork::kMagic.data(), ork::kMagic.size()) != 0) {
        error = "not an ORK module (no \"ORKA\" at its start)";
        return false;
    }

    if (m.ticks_per_second == 0) {
        error = "ticks per second is 0";
        return false;
    }
    if (m.music_offset < kHeaderSize) {
        error = format("music offset %u points into the header", unsigned{m.music_offset});
        return false;
    }
    // An offset equal to the file size passes and gives an empty music block, which EventReader
    // then reports as "no end of track".
    if (m.music_offset > file.size()) {
        error = format("music offset %u is past the end of the file (%zu bytes)", unsigned{m.music_offset},
                       file.size());
        return false;
    }
    if (m.instrument_count > kMaxInstruments) {
        error = format("instrument count %u is more than %zu", unsigned{m.instrument_count}, kMaxInstruments);
        return false;
    }
    if (m.instrument_count > 0) {
        if (m.instrument_offset < kHeaderSize) {
            error = format("instrument offset %u points into the header", unsigned{m.instrument_offset});
            return false;
        }
        // The count is at most 128 by now, so this sum cannot overflow. With 16-byte sets, 2 sets
        // at offset 40 end at 72, and a file of exactly 72 bytes is enough.
        const std::size_t end = m.instrument_offset + kRegisterSetSize * m.instrument_count;
        if (end > file.size()) {
            error = format(
                "instrument block (%u sets at offset %u) runs past the end of the "
                "file (%zu bytes)",
                unsigned{m.instrument_count}, unsigned{m.instrument_offset}, file.size());
            return false;
        }
        m.instruments.resize(m.instrument_count);
        for (std::size_t i = 0; i < m.instrument_count; ++i)
            std::memcpy(m.instruments[i].data(), file.data() + m.instrument_offset + kRegisterSetSize * i,
                        kRegisterSetSize);
    }
    if (!read_text(file, m.title_offset, "title", m.title, error) ||
        !read_text(file, m.composer_offset, "composer", m.composer, error) ||
        !read_text(file, m.remark_offset, "remark", m.remark, error))
        return false;
    m.music.assign(file.begin() + m.music_offset, file.end());
    return true;
}

bool read_module_file(const std::string& path, std::vector<uint8_t>& bytes, std::string& error,
                      uint64_t limit) {
    return melodine::read_regular_file(path, limit, format("any module can be (at most %" PRIu64 ")", limit),
                                       bytes, error);
}

// Errors from read_module_file already start with the file name and those from parse_module do
// not, so the path is added only to the latter.
bool load_module(const std::string& path, OrkModule& module, std::string& error) {
    std::vector<uint8_t> file;
    if (!read_module_file(path, file, error)) return false;
    if (!parse_module(file, module, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

EventReader::EventReader(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}

EventReader::Result EventReader::next(Event& e) {
    if (ended_) return Result::end;
    // The stored error doubles as the damaged flag: after one failure each further call returns
    // damaged again without reading on.
    if (!error_.empty()) return Result::damaged;

    const std::size_t start = pos_;
    // Puts the position back to the event's delta time, so position() and the message name the
    // start of the broken event, not the byte where reading stopped.
    auto fail = [&](const char* what) {
        error_ = format("%s at music byte %zu", what, start);
        pos_ = start;
        return Result::damaged;
    };
    // Compares by subtraction because pos_ is not beyond size_, whereas pos_ + n could wrap for a
    // huge n.
    auto need = [&](std::size_t n) { return size_ - pos_ >= n; };
    // Variable-length quantity. The compiler writes up to five 7-bit groups
    // for a 32-bit delta, so five are accepted as long as the value fits.
    auto read_vlq = [&](uint32_t& value) -> int {
        // Five groups hold 35 bits, hence the 64-bit sum and the range check at the last group.
        // The bytes 0x81 0x48 give 1 * 128 + 72 = 200.
        uint64_t v = 0;
        for (int i = 0; i < 5; ++i) {
            if (!need(1)) return -1;
            const uint8_t b = data_[pos_++];
            v = (v << 7) | (b & 0x7F);
            if (!(b & 0x80)) {
                if (v > 0xFFFFFFFFu) return -2;
                value = static_cast<uint32_t>(v);
                return 0;
            }
        }
        return -2;
    };

    if (pos_ >= size_) return fail("no end of track");
    e = Event{};
    e.offset = start;
    int r = read_vlq(e.delta);
    if (r == -1) return fail("truncated event");
    if (r == -2) return fail("bad delta time");
    if (!need(1)) return fail("truncated event");

    // Only looked at here, and stepped over just when it is a status byte. Under running status
    // this byte is already the first data byte and must stay unread.
    uint8_t status = data_[pos_];
    if (status & 0x80) {
        ++pos_;
    } else {
        if (running_status_ == 0) return fail("data byte with no running status");
        status = running_status_;
    }
    e.status = status;
    tick_ += e.delta;
    e.tick = tick_;

    if (status < 0xF0) {
        // Channel event. Data bytes are taken as they come: the compiler
        // writes marker values up to 255 in them.
        running_status_ = status;
        e.channel = status & 0x0F;
        const uint8_t type = status & 0xF0;
        const std::size_t count = (type == 0xC0 || type == 0xD0) ? 1 : 2;
        if (!need(count)) return fail("truncated event");
        e.data1 = data_[pos_];
        if (count == 2) e.data2 = data_[pos_ + 1];
        pos_ += count;
        switch (type) {
            case 0x80: e.kind = Event::Kind::note_off; break;
            case 0x90: e.kind = Event::Kind::note_on; break;
            case 0xA0: e.kind = Event::Kind::key_pressure; break;
            case 0xB0: e.kind = Event::Kind::controller; break;
            case 0xC0: e.kind = Event::Kind::program_change; break;
            case 0xD0: e.kind = Event::Kind::channel_pressure; break;
            default: e.kind = Event::Kind::pitch_bend; break;
        }
        return Result::event;
    }

    // Meta and sysex events cancel running status, as in MIDI files.
    running_status_ = 0;
    if (status == 0xFF) {
        if (!need(1)) return fail("truncated event");
        e.meta_type = data_[pos_++];
        e.kind = Event::Kind::meta;
    } else if (status == 0xF0 || status == 0xF7) {
        e.kind = Event::Kind::sysex;
    } else {
        // These status bytes are refused because no length is known for them, so the next event
        // could not be found.
        return fail(format("unknown status byte 0x%02X", unsigned{status}).c_str());
    }
    r = read_vlq(e.length);
    if (r == -1) return fail("truncated event");
    if (r == -2) return fail("bad event length");
    if (!need(e.length)) return fail("truncated event");
    // The payload is not copied: the pointer holds only as long as the music block itself.
    e.data = data_ + pos_;
    pos_ += e.length;
    if (e.kind == Event::Kind::meta && e.meta_type == 0x2F) {
        e.kind = Event::Kind::end_of_track;
        ended_ = true;
    }
    return Result::event;
}

// `end_tick` is written only when the end of track is reached; on damage it keeps the caller's
// value.
bool scan_music(const uint8_t* data, std::size_t size, uint64_t& end_tick, std::string& error) {
    EventReader reader(data, size);
    Event e;
    for (;;) {
        switch (reader.next(e)) {
            case EventReader::Result::event:
                if (e.kind == Event::Kind::end_of_track) {
                    end_tick = e.tick;
                    return true;
                }
                break;
            case EventReader::Result::end:  // not reached: the end of track returns first
                return true;
            case EventReader::Result::damaged: error = reader.error(); return false;
        }
    }
}

}  // namespace fm
