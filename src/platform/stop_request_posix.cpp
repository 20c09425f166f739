/*
 * Turns signals into a flag to poll and a descriptor to wait on: the handler stores the signal's
 * number, then writes to the wake pipe. Nothing here resets the number, so a request stands once
 * made, and a later signal only replaces it.
 */
#include <atomic>
#include <cerrno>
#include <csignal>
#include <initializer_list>

#include "platform/stop_request.h"
#include "platform/wake_pipe.h"

namespace platform {

namespace {

std::atomic<int> g_signal{0};
std::atomic<const melodine::WakePipe*> g_wake{nullptr};

void on_signal(int sig) {
    g_signal.store(sig);
    if (const melodine::WakePipe* wake = g_wake.load()) {
        // The handler may run between a failed call and the code that reads its errno, so notify()
        // must not change it.
        const int saved_errno = errno;
        wake->notify();
        errno = saved_errno;
    }
}

void catch_signals(std::initializer_list<int> signals) {
    // Made once and kept to the end: a handler may still write to it.
    if (g_wake.load() == nullptr) g_wake.store(new melodine::WakePipe);
    // Installed only after the pipe is stored, so even the first signal caught can wake a waiter.
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    for (int sig : signals) ::sigaction(sig, &action, nullptr);
}

}  // namespace

void catch_stop_signals() { catch_signals({SIGINT, SIGTERM}); }

void catch_stop_and_hang_up_signals() { catch_signals({SIGINT, SIGTERM, SIGHUP, SIGQUIT}); }

bool stop_requested() { return g_signal.load() != 0; }

int stop_signal() { return g_signal.load(); }

int stop_wait_fd() {
    const melodine::WakePipe* wake = g_wake.load();
    return wake != nullptr ? wake->read_fd() : -1;
}

}  // namespace platform
