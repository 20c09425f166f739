/*
 * The handler only stores to an atomic flag, which the program polls; nothing here clears it
 * again.
 */
#include <atomic>
#include <csignal>

#include "platform/stop_request.h"

namespace platform {

namespace {
std::atomic<bool> g_stop{false};
void on_signal(int) { g_stop.store(true); }
}  // namespace

void catch_stop_signals() {
    struct sigaction action {};
    // Without SA_RESTART a blocking read returns EINTR, so the program can look at the flag.
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    for (int sig : {SIGINT, SIGTERM}) ::sigaction(sig, &action, nullptr);
}

bool stop_requested() { return g_stop.load(); }

}  // namespace platform
