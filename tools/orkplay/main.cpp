// orkplay [-o FILE.wav|FILE.flac [--max-seconds N]] FILE.ORK
//
// Plays a module through the software FM driver (the audio device, or what
// ORKPLAY names), or renders it to a file with -o. Any key stops it. The
// wait sleeps until a key, a signal or the end of the music (and once a
// second for the status line), never polling.
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "player/driver.h"
#include "player/driver_select.h"
#include "modules/format_text.h"
#include "modules/module_reader.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/output_file.h"
#include "player/progress_line.h"
#include "platform/standard_output.h"
#include "platform/stop_request.h"
#include "platform/terminal.h"
#include "platform/wait_readable.h"

namespace {

constexpr const char* kUsage = "usage: orkplay [-o FILE.wav|FILE.flac [--max-seconds N]] FILE.ORK\n";
// The longest render without --max-seconds: a day. A module that plays
// longer is almost surely damaged (a delta of 0x0FFFFFFF ticks is weeks).
constexpr double kDefaultMaxSeconds = 86400;

// What ended a wait.
enum class Wake { key, done, signal, timeout };

// Sleeps until a key (or a whole escape sequence, as function keys send)
// is read, the driver is done, a signal came, or `ms` passed (-1: no limit).
Wake wait_for_event(melodine::TerminalKeyboard& keyboard, int done_fd, int ms) {
    const int woke = platform::wait_readable({platform::stop_wait_fd(), done_fd, keyboard.wait_fd()}, ms);
    if (platform::stop_requested()) return Wake::signal;
    if (woke == 1) return Wake::done;
    bool any = false;
    for (; woke == 2 && keyboard.key_peek() != 0; any = true) keyboard.key_read();
    return any ? Wake::key : Wake::timeout;
}

// Until the next whole second of the status line's clock, a little after.
int ms_to_next_second(double seconds) {
    const double fraction = seconds - static_cast<double>(static_cast<long long>(seconds));
    return static_cast<int>((1.0 - fraction) * 1000) + 5;
}

// A number of seconds, more than 0.
bool parse_seconds(const char* text, double& seconds) {
    char* end = nullptr;
    seconds = std::strtod(text, &end);
    return end != text && *end == '\0' && std::isfinite(seconds) && seconds > 0;
}

std::string clock_text(double seconds) {
    const auto s = static_cast<unsigned long long>(seconds);
    return fm::format("%llu:%02llu:%02llu", s / 3600, s / 60 % 60, s % 60);
}

// Plays the music until it ends, a key or a stop signal; the terminal is
// raw meanwhile, for the keys, and as it was again after.
void play_until_stopped(fm::Driver& driver, const std::atomic<uint8_t>& status, const fm::OrkModule& module,
                        double total_seconds) {
    melodine::TerminalKeyboard keyboard(melodine::kStandardInput);
    keyboard.wait_fd();  // raw from now: keys typed while it starts are not echoed
    driver.play_music(module.music.data(), module.music.size());
    {
        // A render shows its progress only when it takes a while.
        const bool realtime = driver.realtime();
        fm::ProgressLine line(module.title, total_seconds, true, melodine::kStandardError,
                              std::chrono::milliseconds(realtime ? 0 : 2000));
        while (status.load() != 0) {
            line.update(driver.seconds_played());
            const int ms = !line.active() ? -1 : realtime ? ms_to_next_second(driver.seconds_played()) : 250;
            const Wake wake = wait_for_event(keyboard, driver.done_fd(), ms);
            if (wake == Wake::done) break;
            if (wake == Wake::signal || wake == Wake::key) driver.stop_music();
        }
    }
    driver.wait_idle();
}

int fail(const std::string& message) {
    std::fprintf(stderr, "orkplay: %s\n", message.c_str());
    return 1;
}

std::string g_module;  // for a message when memory runs out

int run(int argc, char** argv) {
    std::string output, path;
    double max_seconds = kDefaultMaxSeconds;
    bool max_given = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return melodine::finish_standard_output("orkplay") ? 0 : 1;
        } else if (arg == "-o" && i + 1 < argc && output.empty()) {
            output = argv[++i];
        } else if (arg == "--max-seconds" && i + 1 < argc && !max_given &&
                   parse_seconds(argv[i + 1], max_seconds)) {
            max_given = true;
            ++i;
        } else if ((arg.size() > 1 && arg[0] == '-') || !path.empty()) {
            std::fputs(kUsage, stderr);  // an unknown option, or a second module
            return 2;
        } else {
            path = arg;
        }
    }
    if (path.empty() || (max_given && output.empty())) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (!output.empty() && !fm::is_sound_file_name(output)) {
        std::fprintf(stderr, "orkplay: %s: the output must end in .wav or .flac\n%s", output.c_str(), kUsage);
        return 2;
    }
    g_module = path;
    if (!output.empty() && melodine::same_file(output, path))
        return fail(output + ": is the module being read; it is not overwritten");

    fm::OrkModule module;
    std::string error;
    if (!fm::load_module(path, module, error)) return fail(error);
    uint64_t end_tick = 0;
    if (!fm::scan_music(module.music.data(), module.music.size(), end_tick, error))
        return fail(path + ": " + error);
    const uint32_t divisor = fm::divisor_for_tick_rate(module.ticks_per_second);
    const double total_seconds = fm::tick_to_seconds(end_tick, divisor);
    if (!output.empty() && total_seconds > max_seconds)
        return fail(path + fm::format(": plays for %.1f s (%s), longer than the %g s a render may take "
                                      "(--max-seconds raises it)",
                                      total_seconds, clock_text(std::round(total_seconds)).c_str(),
                                      max_seconds));

    if (!module.title.empty()) std::printf("Title:    %s\n", fm::printable_text(module.title).c_str());
    if (!module.composer.empty()) std::printf("Composer: %s\n", fm::printable_text(module.composer).c_str());
    if (!module.remark.empty()) std::printf("Remark:   %s\n", fm::printable_text(module.remark).c_str());
    std::fflush(stdout);

    fm::DriverChoice choice;
    if (!output.empty()) {
        choice.kind = fm::DriverChoice::Kind::file;
        choice.path = output;
        // Stereo 16-bit samples: four bytes a frame.
        choice.large = total_seconds * fm::Synth::kSampleRate * 4 > 4.0e9;
    } else {
        choice = fm::choose_driver(std::getenv("ORKPLAY"));
    }
    auto driver = fm::open_driver(choice, error);
    if (!driver) return fail(error);

    std::atomic<uint8_t> status{0};
    std::atomic<uint8_t>* previous = driver->set_status_address(&status);
    driver->reset_driver();
    if (!module.instruments.empty())
        driver->set_instruments(module.instruments.data(), module.instruments.size());
    driver->set_driver_clock(divisor);

    // Ctrl-C or a kill stops the music, so that a render keeps nothing.
    platform::catch_stop_and_hang_up_signals();
    melodine::install_suspend_handlers();
    play_until_stopped(*driver, status, module, total_seconds);
    driver->set_status_address(previous);
    const std::string play_error = driver->error();
    // Closes the output: a file is complete only now, and one cut short by
    // a signal or a failure is removed.
    const std::string close_error = driver->close_output(platform::stop_requested() || !play_error.empty());
    driver.reset();

    if (platform::stop_requested()) return 128 + platform::stop_signal();
    if (!play_error.empty()) return fail(play_error);
    if (!close_error.empty()) return fail(close_error);
    return melodine::finish_standard_output("orkplay") ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    melodine::hold_standard_streams();
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        return fail(g_module.empty() ? "out of memory" : g_module + ": out of memory");
    }
}
