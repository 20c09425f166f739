/*
 * Turns a module's tick-stamped events back into notes timed in score units. The tempo segments
 * are first laid out on the tick axis, then the music is walked once, pairing note-offs with
 * waiting note-ons of the same channel and pitch. Both ticks of a pair go through the same
 * conversion, and the list is sorted last.
 */
#include "modules/module_notes.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <utility>

namespace fm {

bool module_notes(const OrkModule& module, const std::vector<TempoSegment>& segments, uint32_t step,
                  std::vector<ModuleNote>& notes, std::string& error) {
    notes.clear();
    const double rate = module.ticks_per_second ? module.ticks_per_second : 96;
    // Where each segment begins in ticks: the compiler's own rounding of
    // the time it lasted (units × rate ÷ (8 × tempo), truncated).
    std::vector<uint64_t> base(segments.size(), 0);
    for (std::size_t i = 1; i < segments.size(); ++i) {
        // At rate 96 and tempo 120, a segment of 480 units lasts 480 × 96 ÷ 960 = 48 ticks.
        const uint64_t span = segments[i].start - segments[i - 1].start;
        base[i] = base[i - 1] +
                  span * static_cast<uint64_t>(rate) / (8 * static_cast<uint64_t>(segments[i - 1].tempo));
    }
    auto units = [&](uint64_t tick) -> uint64_t {
        std::size_t i = segments.size() - 1;
        while (i > 0 && tick < base[i]) --i;
        // At rate 96 and tempo 100 a tick spans 8.33 units, so unit 30 (3.6 ticks) was stored as
        // tick 3. Going back with step 30, low is 25, the ceiling gives 30, and 30 < 33.33 accepts
        // it.
        const double per_tick = 8.0 * segments[i].tempo / rate;
        const double low = static_cast<double>(tick - base[i]) * per_tick;
        // The grid point whose truncated tick is this one: the first one
        // at or after the tick's start.
        const double g = std::ceil(low / step - 1e-9) * step;
        // With no grid point inside the tick, the nearest one is taken.
        const double t = g < low + per_tick ? g : std::round(low / step) * step;
        return segments[i].start + static_cast<uint64_t>(t);
    };
    EventReader reader(module.music.data(), module.music.size());
    // A queue per channel and pitch, so overlapping notes on one key close oldest first.
    std::map<std::pair<int, int>, std::deque<std::pair<uint64_t, uint8_t>>> open;
    Event e;
    for (;;) {
        const EventReader::Result r = reader.next(e);
        if (r == EventReader::Result::damaged) {
            // Notes closed before the damage stay in the list, unsorted.
            error = reader.error();
            return false;
        }
        if (r == EventReader::Result::end || e.kind == Event::Kind::end_of_track) break;
        const bool on = e.kind == Event::Kind::note_on && e.data2 > 0;
        const bool off = e.kind == Event::Kind::note_off || (e.kind == Event::Kind::note_on && e.data2 == 0);
        if (on) {
            open[{e.channel, e.data1}].emplace_back(e.tick, e.data2);
        } else if (off) {
            auto& waiting = open[{e.channel, e.data1}];
            // A note-off with nothing waiting is skipped; likewise a note-on that is never closed
            // yields no note.
            if (waiting.empty()) continue;
            const auto [start_tick, velocity] = waiting.front();
            waiting.pop_front();
            ModuleNote n;
            n.channel = e.channel;
            n.pitch = e.data1;
            n.velocity = velocity;
            n.start = units(start_tick);
            n.length = units(e.tick) - n.start;
            notes.push_back(n);
        }
    }
    // Notes were appended in the order they ended, not the order they began.
    std::sort(notes.begin(), notes.end(), [](const ModuleNote& a, const ModuleNote& b) {
        if (a.start != b.start) return a.start < b.start;
        if (a.channel != b.channel) return a.channel < b.channel;
        return a.pitch < b.pitch;
    });
    return true;
}

}  // namespace fm
