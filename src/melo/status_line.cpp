/*
 * Builds the playback status text from a module tick and keeps it on one terminal line, redrawn in
 * place. The tick is turned back into score units for bar, beat and marker, while the seconds come
 * from the tick itself.
 */
#include "melo/status_line.h"

#include <cmath>
#include <cstdio>

#include "platform/console.h"

namespace melo {

std::string format_status(int bar, int beat, double seconds, int marker) {
    // Rounded down, with negatives held at zero: 75.9 seconds shows as 1:15.
    const auto whole = static_cast<long>(std::floor(std::max(0.0, seconds)));
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "bar %d  beat %d  %ld:%02ld", bar, beat, whole / 60, whole % 60);
    std::string s = buffer;
    if (marker != 0) s += "  marker " + std::to_string(marker);
    return s;
}

namespace {

// The marker in force at `units`: the latest at or before it.
int marker_at(const melodine::ScoreMusic& m, uint64_t units) {
    int marker = 0;
    for (const melodine::ScoreChange& c : m.changes) {
        // Stopping here relies on the changes being in time order.
        if (c.time > units) break;
        if (c.kind == melodine::ScoreChange::Kind::marker) marker = c.value;
    }
    return marker;
}

}  // namespace

std::string status_at(const melodine::ScoreMusic& music, const melodine::ScoreClock& clock, uint64_t tick) {
    const uint64_t units = clock.units_at_tick(tick);
    const auto at = melodine::bar_beat(music, units);
    return format_status(at ? at->bar : 1, at ? static_cast<int>(at->beat) : 1, clock.seconds_of_tick(tick),
                         marker_at(music, units));
}

StatusLine::StatusLine(bool enabled) : enabled_(enabled && melodine::is_terminal(melodine::kStandardError)) {}

StatusLine::~StatusLine() { clear(); }

void StatusLine::show(const std::string& text) {
    if (!enabled_ || text == last_) return;
    const auto now = std::chrono::steady_clock::now();
    // Text dropped by the limit isn't stored in `last_`, so the same text can still be drawn by a
    // later call. After a clear, the next one draws at once.
    if (shown_ && now < next_) return;
    next_ = now + std::chrono::milliseconds(100);
    last_ = text;
    // Returns to the line's start and erases what a longer earlier text left to the right.
    const std::string line = "\r" + text + "\x1b[K";
    melodine::write_all(melodine::kStandardError, line.data(), line.size());
    shown_ = true;
}

void StatusLine::clear() {
    if (!shown_) return;
    const char clear[] = "\r\x1b[K";
    melodine::write_all(melodine::kStandardError, clear, sizeof clear - 1);
    shown_ = false;
    // Forgotten so that the same text can be shown again after a clear.
    last_.clear();
}

void StatusLine::interrupt() { clear(); }

}  // namespace melo
