/*
 * Turns the bytes of a MIDI file into a MidiSong. read_smf checks the header, then walks the
 * chunks and hands each MTrk body to its own TrackParser. The parsers append to one shared song,
 * event list and sequence counter, each starting again at tick 0. Once the last track is read, the
 * tempo, meter and key lists are sorted by tick, pair_notes receives the collected channel events,
 * and the song's end is stretched to its last note-off. The first error stops the read.
 */
#include "importers/midi/smf_reader.h"

#include "importers/midi/note_pairing.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

namespace midi_import {
namespace {

// Each byte is widened before its shift, since a top byte of 0x80 or more would not fit a signed
// int shifted by 24. The caller must have checked that four bytes are there.
uint32_t be32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

// Printable ASCII only: the texts end up on score lines, where control
// characters and ';' (a comment) would change what the line says.
std::string clean_text(const uint8_t* data, std::size_t size) {
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        const char c = static_cast<char>(data[i]);
        if (data[i] < 32 || data[i] > 126)
            out += ' ';
        else
            out += c == ';' ? ',' : c;
    }
    std::size_t a = out.find_first_not_of(' ');
    if (a == std::string::npos) return {};
    std::size_t b = out.find_last_not_of(' ');
    // Trims both ends and keeps one space of each run, so "a", two control bytes, "b;" comes out
    // as "a b,". Text with nothing but blanks has already returned empty.
    std::string squeezed;
    for (std::size_t i = a; i <= b; ++i)
        if (out[i] != ' ' || squeezed.empty() || squeezed.back() != ' ') squeezed += out[i];
    return squeezed;
}

// Parses the body of one track chunk. pos_ never passes size_, so bounds are tested as n > size_ -
// pos_, which cannot wrap as pos_ + n might.
class TrackParser {
public:
    TrackParser(const uint8_t* data, std::size_t size, int track, MidiSong& song,
                std::vector<RawEvent>& events, std::size_t& sequence)
        : data_(data), size_(size), track_(track), song_(song), events_(events), sequence_(sequence) {}

    bool parse(std::string& error) {
        uint32_t tick = 0;
        // 0 stands for no running status; a real one has its top bit set.
        uint8_t running = 0;
        bool named = false;
        while (pos_ < size_) {
            uint32_t delta = 0;
            if (!vlq(delta)) return fail(error, "a delta time runs past the end of the track");
            // Tested before the addition, because a wrapped tick would send later events back to
            // the start.
            if (tick > UINT32_MAX - delta) return fail(error, "the track is too long");
            tick += delta;
            if (pos_ >= size_) return fail(error, "an event is cut off by the end of the track");
            uint8_t status = data_[pos_];
            if (status & 0x80) {
                ++pos_;
            } else {
                // The byte is not consumed here: it is the first data byte of an event that reuses
                // the last channel status.
                if (running == 0) return fail(error, "a data byte with no status before it");
                status = running;
            }
            if (status == 0xFF) {
                if (pos_ >= size_) return fail(error, "a meta event is cut off");
                const uint8_t type = data_[pos_++];
                uint32_t length = 0;
                // vlq runs first, so the space left is measured after the length bytes.
                if (!vlq(length) || length > size_ - pos_)
                    return fail(error, "a meta event runs past the end of the track");
                const uint8_t* body = data_ + pos_;
                pos_ += length;
                running = 0;
                // Anything after the end-of-track event is ignored; read_smf steps on by the
                // chunk's length, not by pos_.
                if (type == 0x2F) {
                    end(tick);
                    return true;
                }
                meta(type, body, length, tick, named);
            } else if (status == 0xF0 || status == 0xF7) {
                uint32_t length = 0;
                if (!vlq(length) || length > size_ - pos_)
                    return fail(error, "a system exclusive message runs past the end of the track");
                pos_ += length;
                running = 0;
                ++song_.performance.system_exclusive;
            } else if (status >= 0xF1) {
                // System common and real-time bytes have no place in a file;
                // take their data lengths and go on.
                static constexpr std::array<uint8_t, 15> kLength = {0, 1, 2, 1, 0, 0, 0, 0,
                                                                    0, 0, 0, 0, 0, 0, 0};
                // Only 0xF1 to 0xFE get here, without 0xF7, so the index is at most 14.
                const std::size_t n = kLength[status - 0xF0];
                if (n > size_ - pos_) return fail(error, "an event is cut off by the end of the track");
                pos_ += n;
            } else {
                running = status;
                const int kind = status >> 4;
                // Program change and channel pressure carry one data byte, the other channel
                // messages two.
                const std::size_t n = (kind == 0xC || kind == 0xD) ? 1 : 2;
                if (n > size_ - pos_) return fail(error, "an event is cut off by the end of the track");
                RawEvent e;
                e.tick = tick;
                e.status = status;
                e.data1 = data_[pos_] & 0x7F;
                e.data2 = n == 2 ? (data_[pos_ + 1] & 0x7F) : 0;
                if ((data_[pos_] & 0x80) || (n == 2 && (data_[pos_ + 1] & 0x80)))
                    return fail(error, "a status byte where a data byte belongs");
                pos_ += n;
                // Notes get 1 and other channel events 0, so that ordering by tick and then by
                // this value puts a program change ahead of a note on the same tick. The sequence
                // number runs on across tracks, and skipped aftertouch uses one up too, so the
                // kept numbers can have gaps.
                e.order = (kind == 0x8 || kind == 0x9) ? 1 : 0;
                e.sequence = sequence_++;
                if (kind == 0xA || kind == 0xD)
                    ++song_.performance.aftertouch;
                else
                    events_.push_back(e);
            }
        }
        // No end-of-track event: the track ends with its last event.
        end(tick);
        return true;
    }

private:
    // Seven bits a byte, highest first, with the top bit meaning that more follow: 0x81 0x48 gives
    // 1 * 128 + 72 = 200.
    bool vlq(uint32_t& value) {
        value = 0;
        for (int i = 0; i < 4; ++i) {
            if (pos_ >= size_) return false;
            const uint8_t b = data_[pos_++];
            value = (value << 7) | (b & 0x7F);
            if (!(b & 0x80)) return true;
        }
        return false;  // longer than the four bytes a file allows
    }

    bool fail(std::string& error, const char* what) {
        error = "track " + std::to_string(track_ + 1) + ": " + what + " (byte " + std::to_string(pos_) +
                " of the track)";
        return false;
    }

    // Tracks may differ in length; the longest sets the end.
    void end(uint32_t tick) { song_.end_tick = std::max(song_.end_tick, tick); }

    // A body that is too short or out of range is dropped without failing the track.
    void meta(uint8_t type, const uint8_t* body, uint32_t length, uint32_t tick, bool& named) {
        switch (type) {
            case 0x51:
                if (length == 3) {
                    // Microseconds a quarter: 07 A1 20 is 500000, or 120 beats a minute.
                    const uint32_t usec = (uint32_t{body[0]} << 16) | (uint32_t{body[1]} << 8) | body[2];
                    if (usec > 0) song_.tempos.push_back({tick, usec});
                }
                break;
            case 0x58:
                // The second byte is a power of two, so 6 and 3 mean 6/8. A numerator of 0 passes
                // here and becomes 4/4 in build_timeline.
                if (length >= 2 && body[1] < 8) song_.meters.push_back({tick, body[0], 1 << body[1]});
                break;
            case 0x59:
                if (length >= 2) {
                    // Signed, with flats below zero: 0xFD is -3, three flats.
                    const int sf = static_cast<int8_t>(body[0]);
                    if (sf >= -7 && sf <= 7) song_.keys.push_back({tick, sf, body[1] == 1});
                }
                break;
            case 0x03:
                // The first name that is not blank counts. A track without one adds no entry, so
                // positions in track_names are not track numbers.
                if (!named) {
                    std::string name = clean_text(body, length);
                    if (!name.empty()) {
                        song_.track_names.push_back(std::move(name));
                        named = true;
                    }
                }
                break;
            case 0x02:
                if (song_.copyright.empty()) song_.copyright = clean_text(body, length);
                break;
            case 0x01: {
                std::string text = clean_text(body, length);
                if (!text.empty()) song_.texts.push_back(std::move(text));
                break;
            }
            default: break;
        }
    }

    const uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
    int track_;
    MidiSong& song_;
    std::vector<RawEvent>& events_;
    std::size_t& sequence_;
};

}  // namespace

// The song is reset first and filled as the read goes on, so after a false return it may hold part
// of the file.
bool read_smf(std::span<const uint8_t> bytes, MidiSong& song, std::string& error) {
    song = MidiSong{};
    const uint8_t* data = bytes.data();
    const std::size_t size = bytes.size();
    if (size >= 4 && size < 14 && std::string_view(reinterpret_cast<const char*>(data), 4) == "MThd") {
        error = "the MThd header is cut off";
        return false;
    }
    if (size < 14 || std::string_view(reinterpret_cast<const char*>(data), 4) != "MThd") {
        error = "not a Standard MIDI File (no MThd header)";
        return false;
    }
    const uint32_t header_length = be32(data + 4);
    // A header longer than six bytes is accepted and its extra bytes are skipped.
    if (header_length < 6 || header_length > size - 8) {
        error = "the MThd header is cut off";
        return false;
    }
    song.format = be16(data + 8);
    const uint16_t tracks = be16(data + 10);
    const uint16_t division = be16(data + 12);
    if (song.format > 1) {
        error = "format " + std::to_string(song.format) +
                " files hold separate songs; only formats 0 and 1 are read";
        return false;
    }
    if (division & 0x8000) {
        // Frames a second and ticks a frame: taken as a quarter of half a
        // second, the tempo the file would have without tempo events.
        const int fps = -static_cast<int8_t>(division >> 8);
        const int per_frame = division & 0xFF;
        // With 0xE728, 25 frames of 40 ticks make 1000 ticks a second, so 500 a quarter. The floor
        // of 1 covers 0 ticks a frame.
        song.division = std::max(1, fps * per_frame / 2);
    } else {
        song.division = division;
    }
    if (song.division == 0) {
        error = "the division (ticks per quarter) is 0";
        return false;
    }
    std::vector<RawEvent> events;
    std::size_t sequence = 0;
    std::size_t pos = 8 + header_length;
    int track = 0;
    // The header's count is only an upper limit: fewer tracks are accepted, and a tail too short
    // for a chunk header is ignored.
    while (pos + 8 <= size && track < tracks) {
        const uint32_t length = be32(data + pos + 4);
        const bool is_track = std::string_view(reinterpret_cast<const char*>(data + pos), 4) == "MTrk";
        pos += 8;
        if (length > size - pos) {
            // An unknown chunk that overruns the file just ends the walk, keeping the tracks
            // already read.
            if (!is_track) break;
            error = "track " + std::to_string(track + 1) + " says it holds " + std::to_string(length) +
                    " bytes, but the file ends after " + std::to_string(size - pos);
            return false;
        }
        if (is_track) {
            TrackParser parser(data + pos, length, track, song, events, sequence);
            if (!parser.parse(error)) return false;
            ++track;
        }
        pos += length;
    }
    if (track == 0) {
        error = "the file holds no track";
        return false;
    }
    if (song.format == 0 && track > 1) song.format = 1;
    // The lists were filled track by track, while build_timeline walks them in time order. The
    // stable sort keeps reading order on equal ticks, where the later meter replaces the earlier.
    auto by_tick = [](const auto& a, const auto& b) { return a.tick < b.tick; };
    std::stable_sort(song.tempos.begin(), song.tempos.end(), by_tick);
    std::stable_sort(song.meters.begin(), song.meters.end(), by_tick);
    std::stable_sort(song.keys.begin(), song.keys.end(), by_tick);
    // With no tempos left, build_timeline falls back on 500000 microseconds a quarter, the same
    // half second the division was worked out from.
    if (division & 0x8000) song.tempos.clear();  // timed in frames, not by tempo
    pair_notes(events, song);
    // Must follow pair_notes, which fills in the notes.
    for (const MidiNote& n : song.notes) song.end_tick = std::max(song.end_tick, n.off);
    return true;
}

}  // namespace midi_import
