// Where the score's units fall in the module and in the bars: the module's
// clock ticks as the event writer counts them (each tempo switch starts a
// new count from the tick the old one reached), seconds at the driver's
// clock, and the bars the time signatures lay out.
#pragma once

#include <cstdint>
#include <vector>

#include "compiler/compile.h"

namespace melo {

class ModuleClock {
public:
    explicit ModuleClock(const melodine::ScoreMusic& music);

    uint64_t tick(uint64_t units) const;
    // The units at which a tick falls (the first of them).
    uint64_t units_at(uint64_t tick) const;
    double seconds(uint64_t units) const;
    double seconds_of_tick(uint64_t tick) const;
    // The tempo in force at `units`.
    int tempo_at(uint64_t units) const;

private:
    struct Segment {
        uint64_t start_units = 0;  // where the tempo switch stands
        uint64_t base_tick = 0;    // the tick its count starts from
        uint32_t tempo = 120;
    };
    const Segment& segment(uint64_t units) const;
    std::vector<Segment> segments_;
    uint32_t rate_ = 96;
    uint32_t divisor_ = 12428;
};

// Where the music ends: its last note or change. (The compile's own end
// counts a voice that ended before a tempo switch from the switch again.)
uint64_t music_end(const melodine::ScoreMusic& music);

struct Bar {
    int number = 1;       // from 1
    uint64_t start = 0;   // units
    uint32_t length = 0;  // units; shorter than the signature's where a new one cuts it
    int beats = 4, beat_unit = 4;
};

// The bars from the start to the end of the music (at least one when it
// has any length).
std::vector<Bar> score_bars(const melodine::ScoreMusic& music);
// The bar `units` falls in: the last that starts at or before it; null
// when there are none.
const Bar* bar_at(const std::vector<Bar>& bars, uint64_t units);

}  // namespace melo
