/*
 * Rewrites a music block so that it begins at a given tick. Until the start is reached, events are
 * not played but gathered: program changes and controllers go out at once with delta 0, in their
 * order, so the last setting wins, and note-ons are held in `sounding` until their end. The first
 * event that belongs after the start releases the held notes, and from there channel events are
 * copied with their spacing.
 */
#include "modules/music_from.h"

#include <algorithm>
#include <array>
#include <map>
#include <utility>

#include "format/ork_format.h"
#include "modules/module_listing.h"
#include "modules/module_reader.h"

namespace fm {

namespace {

// Writes the status byte each time, so the output does not depend on running status, which dropped
// events could break.
void put_event(std::vector<uint8_t>& out, uint64_t delta, const Event& e) {
    ork::append_quantity(out, delta);
    switch (e.kind) {
        case Event::Kind::program_change:
        case Event::Kind::channel_pressure: out.insert(out.end(), {e.status, e.data1}); break;
        case Event::Kind::sysex:
        case Event::Kind::meta:
        case Event::Kind::end_of_track:
            // Only channel events reach here.
            break;
        default: out.insert(out.end(), {e.status, e.data1, e.data2}); break;
    }
}

bool is_state(const Event& e) {
    if (e.kind == Event::Kind::program_change) return true;
    // Markers are a moment, not a state.
    return e.kind == Event::Kind::controller && e.data1 != kMarkerController;
}

}  // namespace

bool music_from(const std::vector<uint8_t>& music, uint64_t from_tick, std::vector<uint8_t>& out,
                std::string& error) {
    out.clear();
    EventReader reader(music.data(), music.size());
    std::map<std::pair<int, int>, Event> sounding;  // (channel, note) -> its note-on
    // Tick of the last event written. With a start at 100, an event at 130 gets delta 30.
    uint64_t now = from_tick;
    bool started = false;
    auto start = [&] {
        // The notes still sounding begin again here, after the state.
        for (const auto& [key, on] : sounding) put_event(out, 0, on);
        sounding.clear();
        started = true;
    };
    for (;;) {
        Event e;
        const EventReader::Result r = reader.next(e);
        if (r == EventReader::Result::damaged) {
            error = reader.error();
            return false;
        }
        if (r == EventReader::Result::end) break;
        if (e.kind == Event::Kind::end_of_track) break;
        if (e.kind == Event::Kind::meta || e.kind == Event::Kind::sysex) continue;
        // Notes that end where the music starts end before it.
        if (!started && (e.tick > from_tick || (e.tick == from_tick && !ends_note(e)))) start();
        if (!started) {
            if (ends_note(e))
                sounding.erase({e.channel, e.data1});
            else if (starts_note(e))
                sounding[{e.channel, e.data1}] = e;
            else if (is_state(e))
                put_event(out, 0, e);
            continue;
        }
        put_event(out, e.tick - now, e);
        now = e.tick;
    }
    // No event came after the start, but held notes must still be written.
    if (!started) start();
    out.insert(out.end(), {0x00, 0xFF, 0x2F, 0x00});
    return true;
}

}  // namespace fm
