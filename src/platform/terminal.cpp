/*
 * Keeps the terminal settings and a small table of file paths in globals that signal handlers can
 * read. Entering raw mode saves the settings, and leaving it, a suspend or a fatal signal puts
 * them back. The atomic flags publish the plain data beside them: g_raw covers g_fd and g_saved,
 * and g_used[i] covers g_paths[i], so the data is written first and the flag set last.
 */
#include "platform/terminal.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <initializer_list>
#include <termios.h>
#include <unistd.h>

namespace melodine {
namespace {

// Process-wide by necessity: signal handlers see nothing else.
constexpr int kSlots = 8;
constexpr std::size_t kPathMax = 4096;
char g_paths[kSlots][kPathMax];
std::atomic<bool> g_used[kSlots];
std::atomic<bool> g_raw{false};
int g_fd = -1;
struct termios g_saved {};
std::atomic<void (*)()> g_hook{nullptr};

void restore_terminal() {
    if (g_raw.load()) {
        // SIGTTOU is ignored for this call: from the background, tcsetattr
        // would stop the process, inside a signal handler, before the
        // temporary files are removed. sigaction is safe in a handler.
        struct sigaction ignore {};
        struct sigaction previous {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGTTOU, &ignore, &previous);
        ::tcsetattr(g_fd, TCSANOW, &g_saved);
        ::sigaction(SIGTTOU, &previous, nullptr);
    }
}

bool in_foreground(int fd) { return ::tcgetpgrp(fd) == ::getpgrp(); }

// Starts from g_saved, which must already hold the terminal's own settings. VMIN 1 with VTIME 0
// makes a read wait for one byte, with no time limit.
bool apply_raw(int fd) {
    struct termios raw = g_saved;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_lflag |= ISIG;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    return ::tcsetattr(fd, TCSANOW, &raw) == 0;
}

// The signal is blocked while its own handler runs, so the raise at the end takes effect on
// return, now with the default action, and the parent sees a death by that signal.
void fatal_signal(int sig) {
    if (auto hook = g_hook.load()) hook();
    restore_terminal();
    for (int i = 0; i < kSlots; ++i)
        if (g_used[i].load()) ::unlink(g_paths[i]);
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

// g_raw stays true through the stop; that is how continue_signal knows to make the terminal raw
// again.
void stop_signal(int) {
    restore_terminal();
    ::signal(SIGTSTP, SIG_DFL);
    ::raise(SIGTSTP);
}

// stop_signal left SIGTSTP at its default, so the handler must be put back for the next suspend. A
// process resumed in the background leaves the terminal to whoever holds it.
void continue_signal(int) {
    ::signal(SIGTSTP, stop_signal);
    if (g_raw.load() && in_foreground(g_fd)) apply_raw(g_fd);
}

}  // namespace

bool enter_raw_mode(int fd) {
    if (g_raw.load()) return true;
    if (!::isatty(fd) || !in_foreground(fd)) return false;
    if (::tcgetattr(fd, &g_saved) != 0) return false;
    g_fd = fd;
    if (!apply_raw(fd)) return false;
    g_raw.store(true);
    return true;
}

void leave_raw_mode() {
    if (!g_raw.load()) return;
    // A background process must not be stopped by SIGTTOU while restoring.
    sigset_t block, old;
    sigemptyset(&block);
    sigaddset(&block, SIGTTOU);
    ::pthread_sigmask(SIG_BLOCK, &block, &old);
    ::tcsetattr(g_fd, TCSANOW, &g_saved);
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    // Cleared only after the restore, so a signal in between restores once more rather than not at
    // all.
    g_raw.store(false);
}

void install_signal_handlers() {
    struct sigaction sa {};
    sa.sa_handler = fatal_signal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) ::sigaction(sig, &sa, nullptr);
    install_suspend_handlers();
}

void install_suspend_handlers() {
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = stop_signal;
    ::sigaction(SIGTSTP, &sa, nullptr);
    sa.sa_handler = continue_signal;
    ::sigaction(SIGCONT, &sa, nullptr);
}

int remove_on_signal(const char* path) {
    const std::size_t n = std::strlen(path);
    // The terminating zero must fit too, so the longest path taken has 4095 bytes. A longer one,
    // or a full table, gives -1 and is not removed on a signal.
    if (n >= kPathMax) return -1;
    for (int i = 0; i < kSlots; ++i) {
        if (!g_used[i].load()) {
            std::memcpy(g_paths[i], path, n + 1);
            g_used[i].store(true);
            return i;
        }
    }
    return -1;
}

void forget_on_signal(int slot) {
    if (slot >= 0 && slot < kSlots) g_used[slot].store(false);
}

FatalSignalHold::FatalSignalHold() {
    sigset_t fatal;
    sigemptyset(&fatal);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&fatal, sig);
    held_ = ::pthread_sigmask(SIG_BLOCK, &fatal, &previous_) == 0;
}

void FatalSignalHold::release() {
    // Puts back the mask found at construction, so a signal the caller had already blocked stays
    // blocked.
    if (held_) ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);  // a held signal arrives here
    held_ = false;
}

void set_signal_hook(void (*hook)()) { g_hook.store(hook); }

}  // namespace melodine
