/*
 * Works out how long a piece lasts and keeps a line with its title and time up to date on a
 * terminal. The length comes from scanning the music to its last tick; a scan that fails gives -1,
 * and a negative total makes the line show elapsed time alone. format_progress() builds the text,
 * and ProgressLine decides when it is worth writing.
 */
#include "player/progress_line.h"

#include "platform/console.h"

#include <cmath>
#include <cstdio>

#include "modules/format_text.h"
#include "player/sequencer.h"

namespace fm {

double music_seconds(const uint8_t* music, std::size_t size, uint32_t divisor) {
    uint64_t end_tick = 0;
    std::string error;
    if (!scan_music(music, size, end_tick, error)) return -1.0;
    return tick_to_seconds(end_tick, divisor);
}

double module_seconds(const OrkModule& module) {
    return music_seconds(module.music.data(), module.music.size(),
                         divisor_for_tick_rate(module.ticks_per_second));
}

namespace {
// Elapsed time counts whole seconds; the total is rounded, so that a piece
// of 3.9997 s reads 0:04.
std::string clock_text(double seconds) {
    const long s = seconds > 0 ? static_cast<long>(seconds) : 0;
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}
}  // namespace

std::string format_progress(const std::string& title, double elapsed, double total, std::size_t width) {
    if (total >= 0 && elapsed > total) elapsed = total;
    std::string times = clock_text(elapsed);
    if (total >= 0) times += " / " + clock_text(std::round(total));
    if (title.empty()) return times;
    std::string t = title;
    const std::size_t room = width == 0 ? std::string::npos : width;
    if (room != std::string::npos) {
        // The last column stays free so the terminal does not wrap.
        const std::size_t fixed = times.size() + 2 + 1;
        if (room <= fixed) return times;
        // With a width of 40 and "0:05 / 1:30" (11 characters), fixed is 14 and 26 columns are
        // left: a longer title is cut to 23 plus the dots, and the line fills 39.
        if (t.size() > room - fixed) {
            t.resize(room - fixed > 3 ? room - fixed - 3 : 0);
            t += "...";
        }
    }
    return t + "  " + times;
}

ProgressLine::ProgressLine(const std::string& title, double total_seconds, bool enabled, int fd,
                           std::chrono::milliseconds delay)
    : title_(printable_text(title)),
      total_(total_seconds),
      fd_(fd),
      active_(enabled && melodine::is_terminal(fd)),
      start_after_(std::chrono::steady_clock::now() + delay) {}

ProgressLine::~ProgressLine() { clear(); }

void ProgressLine::put(const std::string& text) const { melodine::write_all(fd_, text.data(), text.size()); }

void ProgressLine::update(double elapsed_seconds) {
    if (!active_) return;
    const auto now = std::chrono::steady_clock::now();
    // Nothing appears until the delay has passed, so a short run may show no line at all. After
    // that, redraws are at least 200 ms apart.
    if (now < start_after_ || (shown_ && now < next_)) return;
    next_ = now + std::chrono::milliseconds(200);
    const std::size_t width = melodine::terminal_width(fd_, 80);
    const std::string text = format_progress(title_, elapsed_seconds, total_, width);
    // The text changes with whole seconds, so many calls have nothing new to write.
    if (shown_ && text == last_) return;
    // The return goes back to the first column, and the escape erases what a longer earlier text
    // left behind.
    put("\r" + text + "\x1b[K");
    last_ = text;
    shown_ = true;
}

void ProgressLine::clear() {
    // Output that never showed a line gets no control characters, and the destructor can follow an
    // explicit clear() without writing again.
    if (!shown_) return;
    put("\r\x1b[K");
    shown_ = false;
    last_.clear();
}

}  // namespace fm
