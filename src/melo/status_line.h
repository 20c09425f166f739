// The line on a terminal while music plays: bar, beat, seconds, marker.
#pragma once

#include <chrono>
#include <string>

#include "compiler/score_time.h"

namespace melo {

// "bar 5  beat 3  0:12  marker 2" (no marker part for 0).
std::string format_status(int bar, int beat, double seconds, int marker);
// The status at a tick of the module: the bar and beat as written, the
// second the module sounds it, the marker in force.
std::string status_at(const melodine::ScoreMusic& music, const melodine::ScoreClock& clock, uint64_t tick);

class StatusLine {
public:
    // Draws on standard error only when `enabled` and it is a terminal.
    explicit StatusLine(bool enabled);
    ~StatusLine();
    StatusLine(const StatusLine&) = delete;
    StatusLine& operator=(const StatusLine&) = delete;
    void show(const std::string& text);  // at most ten times a second
    void clear();
    bool enabled() const { return enabled_; }
    // Clears the line so that a message can be printed, then shows it again.
    void interrupt();

private:
    bool enabled_;
    bool shown_ = false;
    std::string last_;
    std::chrono::steady_clock::time_point next_{};
};

}  // namespace melo
