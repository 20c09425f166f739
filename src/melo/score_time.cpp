/*
 * Converts score units to module ticks and seconds, and lays the music out in bars. ModuleClock
 * keeps one segment per tempo switch plus one for the opening tempo; a lookup picks the segment in
 * force and counts on from its base tick. score_bars steps from bar to bar up to music_end, and
 * bar_at relies on the start order in which it returns them.
 */
#include "melo/score_time.h"

#include <algorithm>

#include "player/sequencer.h"

namespace melo {

namespace {

using Kind = melodine::ScoreChange::Kind;

// Ticks of `units` after a tempo switch, in the writer's 32-bit arithmetic.
uint64_t segment_ticks(uint64_t units, uint32_t rate, uint32_t tempo) {
    // The product wraps at 32 bits and the divisor is cut to 16. At rate 96 and tempo 120, 480
    // units give 46080 / 960 = 48 ticks.
    const uint32_t product = static_cast<uint32_t>(units) * rate;
    const auto divisor = static_cast<uint16_t>(tempo * 8);
    return divisor == 0 ? 0 : product / divisor;
}

}  // namespace

ModuleClock::ModuleClock(const melodine::ScoreMusic& music)
    : rate_(music.tick_rate), divisor_(fm::divisor_for_tick_rate(music.tick_rate)) {
    // This opening segment means segments_ is never empty, so front() and back() are valid
    // throughout the class.
    segments_.push_back({0, 0, music.tempo});
    // The ticks up to a tempo switch carry into the count after it, so the
    // switch's own tick is where the count before it has reached.
    for (const melodine::ScoreChange& c : music.changes) {
        if (c.kind != Kind::tempo) continue;
        const Segment& last = segments_.back();
        // The subtraction is unsigned, so it needs the changes in time order.
        const uint64_t base = last.base_tick + segment_ticks(c.time - last.start_units, rate_, last.tempo);
        segments_.push_back({c.time, base, static_cast<uint32_t>(c.value)});
    }
}

const ModuleClock::Segment& ModuleClock::segment(uint64_t units) const {
    // The last switch at or before `units`: later ones at the same time win.
    const Segment* s = &segments_.front();
    for (const Segment& seg : segments_)
        if (seg.start_units <= units) s = &seg;
    return *s;
}

uint64_t ModuleClock::tick(uint64_t units) const {
    const Segment& s = segment(units);
    return s.base_tick + segment_ticks(units - s.start_units, rate_, s.tempo);
}

uint64_t ModuleClock::units_at(uint64_t tick) const {
    const Segment* s = &segments_.front();
    for (const Segment& seg : segments_)
        if (seg.base_tick <= tick) s = &seg;
    const uint64_t ticks = tick - s->base_tick;
    // The first unit whose tick is `tick`: round the exact inverse up.
    const uint64_t per = static_cast<uint64_t>(s->tempo) * 8;
    // At rate 96 and tempo 120, tick 1 gives (960 + 95) / 96 = 10 units, and 10 units count as 960
    // / 960 = 1 tick.
    return s->start_units + (ticks * per + rate_ - 1) / rate_;
}

double ModuleClock::seconds_of_tick(uint64_t tick) const { return fm::tick_to_seconds(tick, divisor_); }

double ModuleClock::seconds(uint64_t units) const { return seconds_of_tick(tick(units)); }

int ModuleClock::tempo_at(uint64_t units) const { return static_cast<int>(segment(units).tempo); }

uint64_t music_end(const melodine::ScoreMusic& music) {
    uint64_t end = 0;
    for (const melodine::ScoreNote& n : music.notes) end = std::max(end, n.start + n.length);
    for (const melodine::ScoreChange& c : music.changes) end = std::max(end, c.time);
    return std::min(end, music.end);
}

std::vector<Bar> score_bars(const melodine::ScoreMusic& music) {
    std::vector<const melodine::ScoreChange*> signatures;
    for (const melodine::ScoreChange& c : music.changes)
        if (c.kind == Kind::time_signature) signatures.push_back(&c);
    std::vector<Bar> bars;
    int beats = music.beats, unit = music.beat_unit;
    std::size_t next = 0;
    uint64_t pos = 0;
    const uint64_t last = music_end(music);
    while (pos < last) {
        // When several signatures stand at or before this bar's start, the last one wins.
        while (next < signatures.size() && signatures[next]->time <= pos) {
            beats = signatures[next]->value;
            unit = signatures[next]->value2;
            ++next;
        }
        const uint32_t length = unit > 0 ? static_cast<uint32_t>(melodine::kUnitsPerWhole / unit * beats) : 0;
        // At least one unit is added, or a signature that yields length 0 would keep the loop from
        // ending.
        uint64_t end = pos + std::max<uint32_t>(length, 1);
        // A signature inside the bar ends it early, so the new signature starts a bar of its own.
        if (next < signatures.size() && signatures[next]->time < end) end = signatures[next]->time;
        bars.push_back(
            {static_cast<int>(bars.size() + 1), pos, static_cast<uint32_t>(end - pos), beats, unit});
        pos = end;
    }
    return bars;
}

const Bar* bar_at(const std::vector<Bar>& bars, uint64_t units) {
    auto it = std::upper_bound(bars.begin(), bars.end(), units,
                               [](uint64_t u, const Bar& b) { return u < b.start; });
    // A position before the first bar also gives null; one past the last bar gives the last. The
    // pointer is into the caller's vector.
    if (it == bars.begin()) return nullptr;
    return &*std::prev(it);
}

}  // namespace melo
