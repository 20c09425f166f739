/*
 * Rewrites a block of timed events so that it begins at from_tick, in one pass over the reader.
 * Until the start, state events are copied with no delay and open notes are held in a map; start
 * then writes the held notes, and later events are copied with fresh deltas. State must come out
 * before the notes so that they sound with the right program and controllers.
 */
#include "melo/music_from.h"

#include <algorithm>
#include <array>
#include <map>
#include <utility>

#include "format/ork_format.h"
#include "modules/module_listing.h"
#include "modules/module_reader.h"

namespace melo {

namespace {

void put_event(std::vector<uint8_t>& out, uint64_t delta, const fm::Event& e) {
    // Each event carries its own status byte, so dropping a neighbour cannot change its meaning.
    ork::append_quantity(out, delta);
    switch (e.kind) {
        case fm::Event::Kind::program_change:
        case fm::Event::Kind::channel_pressure: out.insert(out.end(), {e.status, e.data1}); break;
        case fm::Event::Kind::sysex:
        case fm::Event::Kind::meta:
        case fm::Event::Kind::end_of_track:
            // Only channel events reach here.
            break;
        default: out.insert(out.end(), {e.status, e.data1, e.data2}); break;
    }
}

// Other kinds met before the start, channel pressure among them, are dropped.
bool is_state(const fm::Event& e) {
    if (e.kind == fm::Event::Kind::program_change) return true;
    // Markers are a moment, not a state.
    return e.kind == fm::Event::Kind::controller && e.data1 != fm::kMarkerController;
}

}  // namespace

bool music_from(const std::vector<uint8_t>& music, uint64_t from_tick, std::vector<uint8_t>& out,
                std::string& error) {
    out.clear();
    fm::EventReader reader(music.data(), music.size());
    std::map<std::pair<int, int>, fm::Event> sounding;  // (channel, note) -> its note-on
    // The output's time zero is from_tick: starting at 960, a first event at 1000 gets a delta of
    // 40.
    uint64_t now = from_tick;
    bool started = false;
    auto start = [&] {
        // The notes still sounding begin again here, after the state.
        for (const auto& [key, on] : sounding) put_event(out, 0, on);
        sounding.clear();
        started = true;
    };
    for (;;) {
        fm::Event e;
        const fm::EventReader::Result r = reader.next(e);
        if (r == fm::EventReader::Result::damaged) {
            error = reader.error();
            return false;
        }
        if (r == fm::EventReader::Result::end) break;
        if (e.kind == fm::Event::Kind::end_of_track) break;
        // Skipping these loses no time: `now` stays put, so the next delta covers the gap.
        if (e.kind == fm::Event::Kind::meta || e.kind == fm::Event::Kind::sysex) continue;
        // Notes that end where the music starts end before it.
        if (!started && (e.tick > from_tick || (e.tick == from_tick && !fm::ends_note(e)))) start();
        if (!started) {
            if (fm::ends_note(e))
                sounding.erase({e.channel, e.data1});
            else if (fm::starts_note(e))
                sounding[{e.channel, e.data1}] = e;
            else if (is_state(e))
                put_event(out, 0, e);
            continue;
        }
        put_event(out, e.tick - now, e);
        now = e.tick;
    }
    // No event came late enough to trigger the start, so notes still held are written here.
    if (!started) start();
    // The closing event, a zero delta and the end-of-track meta event, is written here even if the
    // input had none.
    out.insert(out.end(), {0x00, 0xFF, 0x2F, 0x00});
    return true;
}

}  // namespace melo
