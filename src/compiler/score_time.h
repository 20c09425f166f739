// The one clock of a piece: score units to the module's ticks as the event
// writer counts them (each tempo switch starts a new count from the tick
// the old one reached, every count rounded down), ticks to seconds at the
// driver's timer, and back; and the bar and beat of a moment from the bars
// as written (ScoreMusic::grid), never from a bar length times a count.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "compiler/compile.h"

namespace melodine {

class ScoreClock {
public:
    explicit ScoreClock(const ScoreMusic& music);

    // The tick at which the module sounds what the score has at `units`.
    uint64_t tick(uint64_t units) const;
    // The first unit whose tick is `tick` or later.
    uint64_t units_at_tick(uint64_t tick) const;
    // Seconds from the start at the driver's clock (the timer's divisor
    // for the tick rate, as the player sets it).
    double seconds(uint64_t units) const { return seconds_of_tick(tick(units)); }
    double seconds_of_tick(uint64_t tick) const;
    // The first tick at or after `seconds`.
    uint64_t tick_at_seconds(double seconds) const;
    uint64_t units_at_seconds(double seconds) const { return units_at_tick(tick_at_seconds(seconds)); }
    // The tempo in force at `units`: a switch there counts.
    int tempo_at(uint64_t units) const;
    uint16_t tick_rate() const { return rate_; }
    uint32_t timer_divisor() const { return divisor_; }

private:
    struct Segment {
        uint64_t start_units = 0;  // where the tempo switch stands
        uint64_t base_tick = 0;    // the tick its count starts from
        uint16_t tempo = 120;
    };
    const Segment& segment(uint64_t units) const;
    std::vector<Segment> segments_;
    uint16_t rate_ = 96;
    uint32_t divisor_ = 12428;
};

// Where the module's music ends: the last note's end or the last change
// (rests at the end write nothing), at most where the longest voice ends.
uint64_t music_end(const ScoreMusic& music);

// Where a moment falls in the bars a musician counts.
struct BarBeat {
    int bar = 1;      // the bar's number as written
    double beat = 1;  // from 1, in the time signature's beat (an eighth in 6/8)
    uint64_t bar_start = 0;
    int beats = 4, beat_unit = 4;
};

// A short first bar is a pickup: its beats are the last of a full bar, so
// a one-beat pickup in 4/4 is beat 4. None when the grid is empty.
std::optional<BarBeat> bar_beat(const ScoreMusic& music, uint64_t units);
// The bar of the grid that `units` falls in (the last starting at or
// before it); null when none does.
const ScoreBar* grid_bar_at(const ScoreMusic& music, uint64_t units);
// The grid's bar numbered `number`; null when there is none.
const ScoreBar* grid_bar(const ScoreMusic& music, int number);
// Bar `number` of voice `voice`; null when there is none.
const ScoreBar* voice_bar(const ScoreMusic& music, int voice, int number);

}  // namespace melodine
