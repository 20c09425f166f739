/*
 * Turns the score's music into the bytes of a MIDI file. Events are first gathered with absolute
 * times, in one list for the conductor track and one per voice, in whatever order the music yields
 * them. Each list is then sorted and written as a track with the gaps between events. Channels are
 * dealt out before the changes and notes are walked, because both loops look them up and skip
 * voices that have none. Track names come last, as they depend on the first instrument found among
 * the changes.
 */
#include "melo/score_midi.h"

#include <algorithm>
#include <array>
#include <optional>

#include "format/ork_format.h"
#include "compiler/score_time.h"

namespace melo {

namespace {

using Kind = melodine::ScoreChange::Kind;

// An event at an absolute time in score units; the bytes leave out the delta time, which is known
// after sorting.
struct TimedEvent {
    uint64_t time;
    int order;  // at one time: note-offs, then the rest, then note-ons
    std::vector<uint8_t> bytes;
};

// Appends the low `bytes` bytes of `value`, highest first: 480 in two bytes gives 0x01 0xE0.
void put_be(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A text meta event: 0xFF, the type, the length in bytes (not characters), then the text.
std::vector<uint8_t> meta(uint8_t type, const std::string& text) {
    std::vector<uint8_t> b = {0xFF, type};
    ork::append_quantity(b, text.size());
    b.insert(b.end(), text.begin(), text.end());
    return b;
}

std::vector<uint8_t> tempo_event(int bpm) {
    // MIDI stores microseconds per quarter in three bytes: 120 bpm gives 500000, written 07 A1 20.
    // The floor of 1 keeps a zero tempo from dividing by zero.
    const uint32_t micros = 60000000u / static_cast<uint32_t>(std::max(bpm, 1));
    return {0xFF,
            0x51,
            0x03,
            static_cast<uint8_t>(micros >> 16),
            static_cast<uint8_t>(micros >> 8),
            static_cast<uint8_t>(micros)};
}

std::vector<uint8_t> signature_event(int beats, int unit) {
    // The file holds the unit as a power of two, so 8 is written as 3.
    uint8_t log2 = 0;
    while ((1 << log2) < unit) ++log2;
    // Clocks per beat: 24 a quarter, so a dotted quarter in compound time.
    const uint8_t clocks = unit == 8 && beats % 3 == 0 ? 36 : static_cast<uint8_t>(96 / std::max(unit, 1));
    // The closing 8 is the standard count of 32nd notes to a quarter.
    return {0xFF, 0x58, 0x04, static_cast<uint8_t>(beats), log2, clocks, 8};
}

struct Signature {
    int beats = 4, unit = 4;
    bool operator==(const Signature&) const = default;
};

// A bar's signature as written: its own when its length is not the
// signature's (a pickup, a short or long bar), so that every downbeat
// falls on a bar line of a program that reads the file. None when no
// power-of-two unit measures it.
std::optional<Signature> written_signature(const melodine::ScoreBar& b) {
    // A bar of normal or zero length keeps its signature. Otherwise the unit is halved in length
    // until it divides the bar: a 720-unit pickup in 4/4 isn't a whole number of 480-unit
    // quarters, but is three 240-unit eighths, so it becomes 3/8. The count must fit the one byte
    // the event has for it, hence the limit of 255.
    if (b.length == b.nominal || b.length == 0) return Signature{b.beats, b.beat_unit};
    for (int unit = b.beat_unit; unit <= 64; unit *= 2) {
        const uint32_t per = melodine::kUnitsPerWhole / static_cast<uint32_t>(unit);
        if (b.length % per == 0 && b.length / per <= 255)
            return Signature{static_cast<int>(b.length / per), unit};
    }
    return std::nullopt;
}

// A time signature event at each bar whose signature differs from the bar before.
void bar_signatures(const melodine::ScoreMusic& m, std::vector<TimedEvent>& conductor) {
    std::optional<Signature> last;
    for (const melodine::ScoreBar& b : m.grid) {
        const std::optional<Signature> s = written_signature(b);
        // A bar that no unit measures writes nothing and leaves `last` alone, so the next bar is
        // compared with the signature last written.
        if (!s || s == last) continue;
        conductor.push_back({b.start, 1, signature_event(s->beats, s->unit)});
        last = s;
    }
    if (m.grid.empty()) conductor.push_back({0, 1, signature_event(m.beats, m.beat_unit)});
}

// The sharps go out as a signed byte, so a count of -3 becomes 0xFD; the final 0 marks the key as
// major.
std::vector<uint8_t> key_event(int offset, const std::string& text) {
    return {0xFF, 0x59, 0x02, static_cast<uint8_t>(static_cast<int8_t>(key_sharps(offset, text))), 0};
}

void write_track(std::vector<uint8_t>& out, std::vector<TimedEvent> events, uint64_t end) {
    // Note-offs sort before note-ons at one time, so a repeated pitch is released before it sounds
    // again rather than cut off by the older note's end. The sort is stable, so events equal in
    // both keep the order they were added.
    std::stable_sort(events.begin(), events.end(), [](const TimedEvent& a, const TimedEvent& b) {
        return a.time != b.time ? a.time < b.time : a.order < b.order;
    });
    std::vector<uint8_t> body;
    uint64_t now = 0;
    for (const TimedEvent& e : events) {
        // Sorting makes this difference of unsigned times safe from wrapping.
        ork::append_quantity(body, e.time - now);
        now = e.time;
        body.insert(body.end(), e.bytes.begin(), e.bytes.end());
    }
    // The end-of-track event waits until `end`, so tracks finish together; the max covers an event
    // that lies later than that.
    ork::append_quantity(body, std::max(end, now) - now);
    body.insert(body.end(), {0xFF, 0x2F, 0x00});
    out.insert(out.end(), {'M', 'T', 'r', 'k'});
    // The chunk length counts the body alone, which is why the body is built apart first.
    put_be(out, static_cast<uint32_t>(body.size()), 4);
    out.insert(out.end(), body.begin(), body.end());
}

}  // namespace

std::vector<uint8_t> score_midi(const melodine::ScoreMusic& m) {
    std::vector<TimedEvent> conductor;
    if (!m.title.empty()) conductor.push_back({0, 1, meta(0x03, m.title)});
    if (!m.composer.empty()) conductor.push_back({0, 1, meta(0x01, m.composer)});
    if (!m.remark.empty()) conductor.push_back({0, 1, meta(0x01, m.remark)});
    // The opening settings, unless a switch at the very start replaces them.
    auto at_start = [&m](Kind kind) {
        return std::any_of(m.changes.begin(), m.changes.end(),
                           [kind](const melodine::ScoreChange& c) { return c.kind == kind && c.time == 0; });
    };
    if (!at_start(Kind::tempo)) conductor.push_back({0, 1, tempo_event(m.tempo)});
    bar_signatures(m, conductor);
    if (!at_start(Kind::key)) conductor.push_back({0, 1, key_event(m.key_offset, m.key_text)});

    // Melody channels in voice order, passing over the drum channel.
    std::array<int, 16> channel_of{};
    // -1 marks a voice without music, whose changes and notes are skipped below.
    channel_of.fill(-1);
    std::vector<int> voices;
    int next_channel = 0;
    for (int v = 0; v < 16; ++v) {
        const bool has_music = v < static_cast<int>(m.voice_channels.size()) && m.voice_channels[v] >= 0;
        if (!has_music) continue;
        voices.push_back(v);
        if (next_channel == kDrumChannel) ++next_channel;
        // With ten voices the tenth gets channel 10, since 9 is passed over. With all sixteen in
        // use the count runs to 16, so the last voice shares 15 with the one before it.
        channel_of[v] = std::min(next_channel, 15);
        ++next_channel;
    }
    std::array<std::vector<TimedEvent>, 16> tracks;
    std::array<std::string, 16> first_instrument;
    for (const melodine::ScoreChange& c : m.changes) {
        const int ch = c.voice < 16 ? channel_of[c.voice] : -1;
        switch (c.kind) {
            case Kind::tempo: conductor.push_back({c.time, 1, tempo_event(c.value)}); break;
            case Kind::time_signature: break;  // from the bars as written
            case Kind::key: conductor.push_back({c.time, 1, key_event(c.value, c.text)}); break;
            case Kind::marker: conductor.push_back({c.time, 1, meta(0x06, std::to_string(c.value))}); break;
            case Kind::instrument:
                if (ch < 0) break;
                // Kept for the track's name, which shows the first instrument even when later ones
                // follow.
                if (first_instrument[c.voice].empty()) first_instrument[c.voice] = c.text;
                tracks[c.voice].push_back({c.time, 1, meta(0x04, instrument_name(c.text))});
                break;
            case Kind::side: {
                if (ch < 0) break;
                const uint8_t pan = c.value == 'L' ? 0 : c.value == 'R' ? 127 : 64;
                // Controller 10 is pan: 0 is left, 127 right and 64 the centre.
                tracks[c.voice].push_back({c.time, 1, {static_cast<uint8_t>(0xB0 | ch), 10, pan}});
                break;
            }
            case Kind::mode:
                if (ch >= 0)
                    tracks[c.voice].push_back(
                        {c.time, 1, meta(0x01, c.value == 1 ? "percussion mode" : "melody mode")});
                break;
        }
    }
    const PercussionTimes percussion(m);
    for (const melodine::ScoreNote& n : m.notes) {
        if (n.voice >= 16 || channel_of[n.voice] < 0) continue;
        int channel = channel_of[n.voice];
        int pitch = std::min<int>(n.pitch, 127);
        // A drum note moves to the drum channel with the drum's key as its pitch, but stays in its
        // own voice's track.
        const int drum = percussion.drum_of(n);
        if (drum >= 0) {
            channel = kDrumChannel;
            pitch = drum;
        }
        const auto status = static_cast<uint8_t>(channel);
        const auto key = static_cast<uint8_t>(pitch);
        // At least 1, because a note-on with velocity 0 means a note-off in MIDI.
        const auto velocity = static_cast<uint8_t>(std::clamp<int>(n.velocity, 1, 127));
        tracks[n.voice].push_back({n.start, 2, {static_cast<uint8_t>(0x90 | status), key, velocity}});
        tracks[n.voice].push_back({n.start + n.length, 0, {static_cast<uint8_t>(0x80 | status), key, 0}});
    }

    std::vector<uint8_t> out = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1};
    // The conductor track counts as one besides the voices, so this must match the number of
    // tracks written below.
    put_be(out, static_cast<uint32_t>(1 + voices.size()), 2);
    put_be(out, kMidiDivision, 2);
    // Units are ticks: 480 of each to a quarter.
    static_assert(melodine::kUnitsPerQuarter == kMidiDivision);
    write_track(out, conductor, melodine::music_end(m));
    for (const int v : voices) {
        // Added last, yet its order of -1 puts the name ahead of the other events at time 0.
        tracks[v].push_back({0, -1, meta(0x03, voice_track_name(v, first_instrument[v]))});
        write_track(out, tracks[v], melodine::music_end(m));
    }
    return out;
}

}  // namespace melo
