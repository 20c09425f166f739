// orkplay [-o FILE.wav|FILE.flac [--max-seconds N]] FILE.ORK
//
// Plays a module through the software FM driver (the audio device, or what
// ORKPLAY names), or renders it to a file with -o. Any key stops it. The
// wait sleeps until a key, a signal or the end of the music (and once a
// second for the status line), never polling.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "player/driver.h"
#include "player/driver_select.h"
#include "modules/format_text.h"
#include "modules/module_reader.h"
#include "platform/output_file.h"
#include "player/progress_line.h"
#include "platform/standard_output.h"

namespace {

constexpr const char* kUsage = "usage: orkplay [-o FILE.wav|FILE.flac [--max-seconds N]] FILE.ORK\n";
// The longest render without --max-seconds: a day. A module that plays
// longer is almost surely damaged (a delta of 0x0FFFFFFF ticks is weeks).
constexpr double kDefaultMaxSeconds = 86400;

// The terminal, put into non-canonical mode without echo while playing.
// Signal handlers put it back, so it is kept in plain globals they can use.
termios g_saved_terminal;
termios g_raw_terminal;
std::atomic<bool> g_terminal_changed{false};
volatile std::sig_atomic_t g_signal = 0;
// A signal handler writes here, so that the wait wakes at once.
int g_wake_pipe[2] = {-1, -1};

void restore_terminal() {
    if (g_terminal_changed.load()) tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_terminal);
}

void on_stop_signal(int sig) {
    restore_terminal();
    g_terminal_changed.store(false);
    g_signal = sig;
    if (g_wake_pipe[1] >= 0) {
        const int saved_errno = errno;
        const char wake = 1;
        [[maybe_unused]] const ssize_t n = write(g_wake_pipe[1], &wake, 1);
        errno = saved_errno;
    }
}

// Ctrl-Z: the terminal as it was while stopped, our mode again after.
void on_suspend(int) {
    const int saved_errno = errno;
    const bool changed = g_terminal_changed.load();
    if (changed) tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_terminal);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    struct sigaction ours {};
    sigaction(SIGTSTP, &dfl, &ours);
    sigset_t tstp;
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    // SIGTSTP is blocked while its handler runs: let it through so that
    // the process stops here until continued.
    sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
    raise(SIGTSTP);
    sigprocmask(SIG_BLOCK, &tstp, nullptr);
    sigaction(SIGTSTP, &ours, nullptr);
    if (changed) tcsetattr(STDIN_FILENO, TCSANOW, &g_raw_terminal);
    errno = saved_errno;
}

void install_signal_handlers() {
    struct sigaction sa {};
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(sig, &sa, nullptr);
    sa.sa_handler = on_suspend;
    sigaction(SIGTSTP, &sa, nullptr);
}

bool keyboard_is_terminal() { return isatty(STDIN_FILENO) == 1; }

void enter_key_mode() {
    if (!keyboard_is_terminal() || tcgetattr(STDIN_FILENO, &g_saved_terminal) != 0) return;
    g_raw_terminal = g_saved_terminal;
    // ISIG stays on: Ctrl-C still interrupts.
    g_raw_terminal.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    g_raw_terminal.c_cc[VMIN] = 0;
    g_raw_terminal.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSANOW, &g_raw_terminal) == 0) g_terminal_changed.store(true);
}

void leave_key_mode() {
    restore_terminal();
    g_terminal_changed.store(false);
}

// What ended a wait.
enum class Wake { key, done, signal, timeout };

// Sleeps until a key (or a whole escape sequence, as function keys send)
// is read, the driver is done, a signal came, or `ms` passed (-1: no limit).
Wake wait_for_event(int done_fd, int ms) {
    pollfd p[3] = {{g_wake_pipe[0], POLLIN, 0}, {done_fd, POLLIN, 0}, {-1, POLLIN, 0}};
    if (g_terminal_changed.load()) p[2].fd = STDIN_FILENO;
    const int n = poll(p, 3, ms);
    if (g_signal != 0) return Wake::signal;
    if (n <= 0) return Wake::timeout;
    if (p[1].revents != 0) return Wake::done;
    if (p[2].revents & POLLIN) {
        char buf[64];
        bool any = false;
        while (read(STDIN_FILENO, buf, sizeof buf) > 0) any = true;
        if (any) return Wake::key;
    }
    return Wake::timeout;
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

    if (pipe2(g_wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) g_wake_pipe[0] = g_wake_pipe[1] = -1;
    install_signal_handlers();
    enter_key_mode();
    driver->play_music(module.music.data(), module.music.size());
    {
        // A render shows its progress only when it takes a while.
        const bool realtime = driver->realtime();
        fm::ProgressLine line(module.title, total_seconds, true, STDERR_FILENO,
                              std::chrono::milliseconds(realtime ? 0 : 2000));
        while (status.load() != 0) {
            line.update(driver->seconds_played());
            const int ms = !line.active() ? -1 : realtime ? ms_to_next_second(driver->seconds_played()) : 250;
            const Wake wake = wait_for_event(driver->done_fd(), ms);
            if (wake == Wake::done) break;
            if (wake == Wake::signal || wake == Wake::key) driver->stop_music();
        }
    }
    driver->wait_idle();
    driver->set_status_address(previous);
    leave_key_mode();
    const std::string play_error = driver->error();
    // Closes the output: a file is complete only now, and one cut short by
    // a signal or a failure is removed.
    const std::string close_error = driver->close_output(g_signal != 0 || !play_error.empty());
    driver.reset();

    if (g_signal != 0) return 128 + g_signal;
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
