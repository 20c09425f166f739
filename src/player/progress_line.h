// The one status line shown on standard error while music plays to the
// audio device: the title (when there is one), elapsed and total time.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "modules/module_reader.h"

namespace fm {

// Playing time of a music block up to its end of track, at
// kTimerHz / divisor ticks per second; -1 when the block is damaged.
double music_seconds(const uint8_t* music, std::size_t size, uint32_t divisor);
// The same for a module at its own tick rate, with the divisor the player
// uses (kTimerHz / ticks_per_second, remainder dropped).
double module_seconds(const OrkModule& module);

// "Title  0:12 / 3:45", cut to fit `width` columns (0: no limit).
std::string format_progress(const std::string& title, double elapsed, double total, std::size_t width);

// Call update() from the wait loop as often as you like; it redraws when
// the text changes, at most a few times a second. Nothing is written
// unless `enabled` (pass driver.realtime()) and `fd` is a terminal, nor
// before `delay` has passed (a render that ends soon shows nothing). The
// title is shown with its control bytes escaped.
class ProgressLine {
public:
    ProgressLine(const std::string& title, double total_seconds, bool enabled, int fd = 2,
                 std::chrono::milliseconds delay = std::chrono::milliseconds(0));
    ~ProgressLine();
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void update(double elapsed_seconds);
    // Removes the line; also done by the destructor.
    void clear();
    bool active() const { return active_; }

private:
    void put(const std::string& text) const;

    std::string title_;
    double total_;
    int fd_;
    bool active_;
    bool shown_ = false;
    std::string last_;
    std::chrono::steady_clock::time_point next_{};
    std::chrono::steady_clock::time_point start_after_{};
};

}  // namespace fm
