/*
 * Writes a module as the bytes of a MIDI file that keeps the module's own ticks. export_midi
 * settles the timing first, then sorts the whole event stream into one list per channel, and turns
 * each list into a track while markers and mode changes are set aside for the first track. Events
 * carry absolute ticks until write_track turns them into deltas, so a track must be in tick order
 * by then. Losses that don't stop the export are counted and become warnings.
 */
#include "modules/midi_export.h"

#include "format/ork_format.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <numeric>

#include "modules/module_listing.h"

namespace fm {

namespace {

// The division field has 15 bits for ticks per quarter; its top bit selects another kind of
// timing.
constexpr uint32_t kMaxDivision = 0x7FFF;
constexpr uint32_t kMaxTempo = 0xFFFFFF;
constexpr uint32_t kMaxDelta = 0x0FFFFFFF;  // four bytes of variable length
constexpr uint8_t kPanController = 10;

// One complete message, status byte included, at its absolute tick; the delta time is added only
// by write_track.
struct TimedBytes {
    uint64_t tick;
    std::vector<uint8_t> bytes;
};
using Track = std::vector<TimedBytes>;

// Builds a meta event: 0xFF, the type, the length as a variable-length quantity, then the text
// bytes.
std::vector<uint8_t> meta(uint8_t type, const std::string& text) {
    // A text runs at most to the end of a module file, and the longest a
    // MIDI length can say is more than any score line.
    const std::size_t n = std::min<std::size_t>(text.size(), kMaxDelta);
    std::vector<uint8_t> b = {0xFF, type};
    ork::append_quantity(b, static_cast<uint32_t>(n));
    b.insert(b.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
    return b;
}

// Most significant byte first, as MIDI chunk fields are stored: 480 in two bytes is 01 E0.
void put_be(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The body is built apart from `out` because the chunk states its length before its data. When a
// pause is too long, `out` gets nothing of this track.
bool write_track(std::vector<uint8_t>& out, const Track& track, uint64_t end_tick, std::string& error) {
    std::vector<uint8_t> body;
    uint64_t now = 0;
    auto delta_to = [&](uint64_t tick) {
        // The difference is unsigned, so a tick below `now` would wrap to a huge pause and be
        // refused.
        if (tick - now > kMaxDelta) {
            error = "a pause of more than 0x0FFFFFFF ticks does not fit a MIDI file";
            return false;
        }
        ork::append_quantity(body, static_cast<uint32_t>(tick - now));
        now = tick;
        return true;
    };
    for (const TimedBytes& e : track) {
        if (!delta_to(e.tick)) return false;
        body.insert(body.end(), e.bytes.begin(), e.bytes.end());
    }
    // The end mark stands at the end of the music, so a channel that falls silent early still
    // lasts as long as the others. The max keeps the delta from going below zero.
    if (!delta_to(std::max(end_tick, now))) return false;
    body.insert(body.end(), {0xFF, 0x2F, 0x00});
    out.insert(out.end(), {'M', 'T', 'r', 'k'});
    put_be(out, static_cast<uint32_t>(body.size()), 4);
    out.insert(out.end(), body.begin(), body.end());
    return true;
}

}  // namespace

bool midi_timing(uint16_t ticks_per_quarter, uint16_t ticks_per_second, MidiTiming& t) {
    if (ticks_per_second == 0) return false;
    const uint64_t tps = ticks_per_second, tpq = ticks_per_quarter;
    // The remainder test admits only an exact tempo. 96 ticks a quarter at 192 a second give
    // 96,000,000 / 192 = 500,000, so that pair is used; at 7 a second the remainder is 5, and the
    // next choice gives 7 and 1,000,000.
    if (tpq >= 1 && tpq <= kMaxDivision && tpq * 1000000 % tps == 0) {
        const uint64_t needed = tpq * 1000000 / tps;
        if (needed >= 1 && needed <= kMaxTempo) {
            t = {static_cast<uint16_t>(tpq), static_cast<uint32_t>(needed)};
            return true;
        }
    }
    if (tps <= kMaxDivision) {
        t = {static_cast<uint16_t>(tps), 1000000};
        return true;
    }
    // Dividing both by their common divisor keeps the ratio. 40000 ticks a second share 40000 with
    // 1,000,000, which gives division 1 and tempo 25.
    const uint64_t g = std::gcd(tps, uint64_t{1000000});
    if (tps / g > kMaxDivision) return false;
    t = {static_cast<uint16_t>(tps / g), static_cast<uint32_t>(1000000 / g)};
    return true;
}

uint8_t pan_position(bool left, bool right) {
    if (left && !right) return 0;
    if (right && !left) return 127;
    return 64;
}

bool export_midi(const OrkModule& m, MidiFile& midi, std::string& error) {
    // Results of an earlier export are dropped first, so a failure doesn't leave an old file in
    // `midi`.
    midi = MidiFile{};
    MidiTiming timing;
    if (!midi_timing(m.ticks_per_quarter, m.ticks_per_second, timing)) {
        error = "ticks per second " + std::to_string(m.ticks_per_second) +
                " cannot be timed exactly in a MIDI file";
        return false;
    }

    // Channel events by channel, in stream order; the rest counted.
    std::array<std::vector<Event>, 16> by_channel;
    std::vector<Event> conductor_events;
    uint64_t end_tick = 0;
    int dropped = 0;
    {
        EventReader reader(m.music.data(), m.music.size());
        Event e;
        for (bool more = true; more;) {
            switch (reader.next(e)) {
                case EventReader::Result::damaged: error = "damaged: " + reader.error(); return false;
                case EventReader::Result::end: more = false; break;
                case EventReader::Result::event:
                    // Each event moves the end, also those left out and the end of track itself,
                    // so silence after the last note is kept.
                    end_tick = e.tick;
                    if (e.kind == Event::Kind::end_of_track)
                        more = false;
                    else if (e.kind == Event::Kind::meta || e.kind == Event::Kind::sysex)
                        ++dropped;
                    else
                        by_channel[e.channel].push_back(e);
                    break;
            }
        }
    }

    Track conductor;
    // An offset of 0 means the module has no such text. The title goes in as the track's name
    // (type 0x03), composer and remark as plain text (0x01).
    if (m.title_offset != 0) conductor.push_back({0, meta(0x03, m.title)});
    if (m.composer_offset != 0) conductor.push_back({0, meta(0x01, m.composer)});
    if (m.remark_offset != 0) conductor.push_back({0, meta(0x01, m.remark)});
    // Set tempo takes three bytes, high byte first; midi_timing returns no tempo that needs more.
    conductor.push_back({0,
                         {0xFF, 0x51, 0x03, static_cast<uint8_t>(timing.tempo >> 16),
                          static_cast<uint8_t>(timing.tempo >> 8), static_cast<uint8_t>(timing.tempo)}});
    // Markers and mode changes of all channels, in time order.
    std::vector<std::pair<uint64_t, std::vector<uint8_t>>> timed_metas;

    int clamped = 0;
    // A MIDI data byte must have its top bit clear, or a reader takes it for a status byte.
    auto data = [&](uint8_t v) -> uint8_t {
        if (v <= 127) return v;
        ++clamped;
        return 127;
    };

    std::vector<Track> channel_tracks;
    for (int c = 0; c < 16; ++c) {
        const std::vector<Event>& events = by_channel[c];
        if (events.empty()) continue;
        Track track;
        track.push_back({0, meta(0x03, "channel " + std::to_string(c + 1))});
        bool left = true, right = true;  // the driver starts with both sides on
        for (std::size_t i = 0; i < events.size(); ++i) {
            const Event& e = events[i];
            // The event's kind stays in the high four bits and the channel goes in the low four.
            const auto status = static_cast<uint8_t>((e.status & 0xF0) | c);
            if (e.kind == Event::Kind::controller && e.data1 == kMarkerController) {
                timed_metas.emplace_back(e.tick, meta(0x06, std::to_string(e.data2)));
            } else if (e.kind == Event::Kind::controller && e.data1 == kModeController) {
                const std::string text = e.data2 == 0   ? "melody mode"
                                         : e.data2 == 1 ? "percussion mode"
                                                        : "unknown mode " + std::to_string(e.data2);
                timed_metas.emplace_back(e.tick, meta(0x01, text));
            } else if (e.kind == Event::Kind::controller && e.data1 == kSidesController) {
                const SideSetting side = side_setting(e.data2);
                (side.left ? left : right) = side.on;
                // A left side followed at once by its right side is one
                // setting: the pan follows the pair.
                if (side.left && i + 1 < events.size()) {
                    // From both sides on, a pair that sets left on and right off writes one pan of
                    // 0, not 64 and then 0.
                    const Event& n = events[i + 1];
                    if (n.kind == Event::Kind::controller && n.data1 == kSidesController &&
                        n.tick == e.tick && !side_setting(n.data2).left)
                        continue;
                }
                track.push_back({e.tick, {status, kPanController, pan_position(left, right)}});
            } else if (e.kind == Event::Kind::program_change || e.kind == Event::Kind::channel_pressure) {
                // These two kinds have a single data byte; a second one would be read as part of
                // what follows.
                track.push_back({e.tick, {status, data(e.data1)}});
            } else {
                track.push_back({e.tick, {status, data(e.data1), data(e.data2)}});
            }
        }
        channel_tracks.push_back(std::move(track));
    }
    // Channel by channel gathered them; the first track wants them by time.
    std::stable_sort(timed_metas.begin(), timed_metas.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // The texts and the tempo at tick 0 are already in the track, so appending the sorted metas
    // keeps it in tick order. Metas on the same tick stay in channel order.
    for (auto& [tick, bytes] : timed_metas) conductor.push_back({tick, std::move(bytes)});

    std::vector<uint8_t>& out = midi.bytes;
    out.insert(out.end(), {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1});
    // Channels without events got no track, so the count is the first track plus those built.
    put_be(out, static_cast<uint32_t>(1 + channel_tracks.size()), 2);
    put_be(out, timing.division, 2);
    if (!write_track(out, conductor, end_tick, error)) return false;
    for (const Track& t : channel_tracks)
        if (!write_track(out, t, end_tick, error)) return false;

    if (clamped > 0)
        midi.warnings.push_back(std::to_string(clamped) + " data byte(s) above 127 were written as 127");
    if (dropped > 0)
        midi.warnings.push_back(std::to_string(dropped) +
                                " meta or system exclusive event(s) in the music were left out");
    return true;
}

}  // namespace fm
