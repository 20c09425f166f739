// orkplay [-o FILE.wav|FILE.flac] FILE.ORK
//
// Plays a module through the software FM driver (the audio device, or what
// ORKPLAY names), or renders it to a file with -o. Any key stops it.
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "player/driver.h"
#include "player/driver_select.h"
#include "modules/module_reader.h"
#include "player/progress_line.h"

namespace {

constexpr const char* kUsage = "usage: orkplay [-o FILE.wav|FILE.flac] FILE.ORK\n";

// The terminal, put into non-canonical mode without echo while playing.
// Signal handlers put it back, so it is kept in plain globals they can use.
termios g_saved_terminal;
termios g_raw_terminal;
std::atomic<bool> g_terminal_changed{false};
volatile std::sig_atomic_t g_signal = 0;

void restore_terminal() {
    if (g_terminal_changed.load()) tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_terminal);
}

void on_stop_signal(int sig) {
    restore_terminal();
    g_terminal_changed.store(false);
    g_signal = sig;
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

// Waits up to `ms` for a key; true when one (or a whole escape sequence,
// as function keys send) was read.
bool key_pressed(int ms) {
    if (!g_terminal_changed.load()) {
        poll(nullptr, 0, ms);
        return false;
    }
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0 || !(p.revents & POLLIN)) return false;
    char buf[64];
    bool any = false;
    while (read(STDIN_FILENO, buf, sizeof buf) > 0) any = true;
    return any;
}

int fail(const std::string& message) {
    std::fprintf(stderr, "orkplay: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string output, path;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-o" && i + 1 < argc && output.empty()) {
            output = argv[++i];
        } else if ((arg.size() > 1 && arg[0] == '-') || !path.empty()) {
            std::fputs(kUsage, stderr);  // an unknown option, or a second module
            return 2;
        } else {
            path = arg;
        }
    }
    if (path.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (!output.empty() && !fm::is_sound_file_name(output)) {
        std::fprintf(stderr, "orkplay: %s: the output must end in .wav or .flac\n%s", output.c_str(), kUsage);
        return 2;
    }

    fm::OrkModule module;
    std::string error;
    if (!fm::load_module(path, module, error)) return fail(error);
    uint64_t end_tick = 0;
    if (!fm::scan_music(module.music.data(), module.music.size(), end_tick, error))
        return fail(path + ": " + error);

    if (!module.title.empty()) std::printf("Title:    %s\n", module.title.c_str());
    if (!module.composer.empty()) std::printf("Composer: %s\n", module.composer.c_str());
    if (!module.remark.empty()) std::printf("Remark:   %s\n", module.remark.c_str());
    std::fflush(stdout);

    fm::DriverChoice choice;
    if (!output.empty()) {
        choice.kind = fm::DriverChoice::Kind::file;
        choice.path = output;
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
    const uint32_t divisor = fm::divisor_for_tick_rate(module.ticks_per_second);
    driver->set_driver_clock(divisor);

    install_signal_handlers();
    enter_key_mode();
    driver->play_music(module.music.data(), module.music.size());
    {
        fm::ProgressLine line(module.title, fm::tick_to_seconds(end_tick, divisor), driver->realtime());
        while (status.load() != 0) {
            if (g_signal != 0) {
                driver->stop_music();
                break;
            }
            line.update(driver->seconds_played());
            if (key_pressed(20)) driver->stop_music();
        }
    }
    driver->wait_idle();
    driver->set_status_address(previous);
    leave_key_mode();
    const std::string play_error = driver->error();
    driver.reset();  // closes the output; a file is complete only now

    if (g_signal != 0) return 128 + g_signal;
    if (!play_error.empty()) return fail(play_error);
    return 0;
}
