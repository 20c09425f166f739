/*
 * Keeps a table of tempo segments, each with the unit and the tick it starts from, and converts
 * either way by a binary search for the segment and a count within it. Seconds come from ticks
 * through the timer's divisor alone, so tempo matters only between units and ticks. The functions
 * after the clock do not use it: they search the notes, changes and bars of a ScoreMusic directly.
 */
#include "compiler/score_time.h"

#include <algorithm>
#include <cmath>

#include "compiler/emit/event_writer.h"
#include "format/ork_format.h"

namespace melodine {

ScoreClock::ScoreClock(const ScoreMusic& music)
    : rate_(music.tick_rate), divisor_(ork::timer_divisor(music.tick_rate)) {
    // The table is never empty and begins at unit 0 and tick 0, so the searches below can step
    // back one entry from what they find.
    segments_.push_back({0, 0, music.tempo});
    // The ticks up to a tempo switch carry into the count after it, so the
    // switch's own tick is where the count before it has reached.
    for (const ScoreChange& c : music.changes) {
        if (c.kind != ScoreChange::Kind::tempo) continue;
        const Segment& last = segments_.back();
        // The difference is unsigned, so the changes must come in order of time.
        const uint64_t base = last.base_tick + tick_of(c.time - last.start_units, rate_, last.tempo);
        segments_.push_back({c.time, base, static_cast<uint16_t>(c.value)});
    }
}

const ScoreClock::Segment& ScoreClock::segment(uint64_t units) const {
    // The last switch at or before `units`: of several at one time, the last.
    const auto after = std::upper_bound(segments_.begin(), segments_.end(), units,
                                        [](uint64_t u, const Segment& s) { return u < s.start_units; });
    return *(after - 1);
}

uint64_t ScoreClock::tick(uint64_t units) const {
    const Segment& s = segment(units);
    return s.base_tick + tick_of(units - s.start_units, rate_, s.tempo);
}

uint64_t ScoreClock::units_at_tick(uint64_t tick) const {
    const auto after = std::upper_bound(segments_.begin(), segments_.end(), tick,
                                        [](uint64_t t, const Segment& s) { return t < s.base_tick; });
    const Segment& s = *(after - 1);
    if (rate_ == 0) return s.start_units;
    // The smallest count of units whose ticks, rounded down, reach `tick`.
    const auto per = uint64_t{static_cast<uint16_t>(s.tempo * 8u)};
    // With a rate of 100 and tempo 120, per is 960, and 3 ticks take (2880 + 99) / 100 = 29 units;
    // 28 would still be tick 2.
    return s.start_units + ((tick - s.base_tick) * per + rate_ - 1) / rate_;
}

double ScoreClock::seconds_of_tick(uint64_t tick) const {
    // The timer takes a divisor of 0 as 65536, its longest period.
    const double d = divisor_ == 0 ? 65536.0 : divisor_;
    return static_cast<double>(tick) * d / ork::kTimerHz;
}

uint64_t ScoreClock::tick_at_seconds(double seconds) const {
    // Written this way round, the test also sends a NaN to 0.
    if (!(seconds > 0)) return 0;
    const double d = divisor_ == 0 ? 65536.0 : divisor_;
    const double exact = seconds * ork::kTimerHz / d;
    // A second worked out from a tick gives that tick back.
    const double nearest = std::round(exact);
    // Without this, 7.0000000001 from rounding error would go up to tick 8.
    if (std::fabs(exact - nearest) < 1e-6) return static_cast<uint64_t>(nearest);
    return static_cast<uint64_t>(std::ceil(exact));
}

int ScoreClock::tempo_at(uint64_t units) const { return segment(units).tempo; }

uint64_t music_end(const ScoreMusic& music) {
    uint64_t end = 0;
    for (const ScoreNote& n : music.notes) end = std::max(end, n.start + n.length);
    for (const ScoreChange& c : music.changes) end = std::max(end, c.time);
    return std::min(end, music.end);
}

const ScoreBar* grid_bar_at(const ScoreMusic& music, uint64_t units) {
    const std::vector<ScoreBar>& grid = music.grid;
    // The search needs the grid in order of start.
    const auto after = std::upper_bound(grid.begin(), grid.end(), units,
                                        [](uint64_t u, const ScoreBar& b) { return u < b.start; });
    // Points into music.grid, so it holds only while that vector is unchanged.
    return after == grid.begin() ? nullptr : &*(after - 1);
}

const ScoreBar* grid_bar(const ScoreMusic& music, int number) {
    for (const ScoreBar& b : music.grid)
        if (b.number == number) return &b;
    return nullptr;
}

const ScoreBar* voice_bar(const ScoreMusic& music, int voice, int number) {
    for (const ScoreBar& b : music.bars)
        if (b.voice == voice && b.number == number) return &b;
    return nullptr;
}

std::optional<BarBeat> bar_beat(const ScoreMusic& music, uint64_t units) {
    const ScoreBar* b = grid_bar_at(music, units);
    if (b == nullptr) {
        if (music.grid.empty()) return std::nullopt;
        b = &music.grid.front();  // before the first bar: only with a grid not from 0
    }
    uint64_t into = units > b->start ? units - b->start : 0;
    // In 6/8 a first bar of two eighths gets four eighths added, so it starts at beat 5.
    if (b == &music.grid.front() && b->length < b->nominal) into += b->nominal - b->length;
    // A beat unit of 0 counts as 1, which keeps the division from failing.
    const uint32_t beat_units = kUnitsPerWhole / std::max<uint32_t>(b->beat_unit, 1);
    BarBeat out;
    out.bar = b->number;
    out.beat = 1.0 + static_cast<double>(into) / beat_units;
    out.bar_start = b->start;
    out.beats = b->beats;
    out.beat_unit = b->beat_unit;
    return out;
}

}  // namespace melodine
