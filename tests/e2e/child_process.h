// Starting the real binary without waiting for it, for the tests that signal
// it or run several at once.
#pragma once

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "support/run_binary.h"

namespace melodine::testing {

struct ChildOptions {
    Environment env;       // a "-NAME" key with "" unsets NAME
    int out_fd = -1;       // -1: /dev/null
    int err_fd = -1;       // -1: /dev/null
    std::string terminal;  // a pty slave to become the controlling terminal and stdin
};

inline pid_t start_child(const std::string& program, const std::vector<std::string>& args,
                         const std::string& directory, const ChildOptions& options = {}) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    const int null_fd = ::open("/dev/null", O_RDWR);
    if (!options.terminal.empty()) {
        ::setsid();
        const int tty = ::open(options.terminal.c_str(), O_RDWR);  // controlling terminal now
        if (tty < 0) ::_exit(126);
        ::dup2(tty, 0);
    } else {
        ::dup2(null_fd, 0);
    }
    ::dup2(options.out_fd >= 0 ? options.out_fd : null_fd, 1);
    ::dup2(options.err_fd >= 0 ? options.err_fd : null_fd, 2);
    // The test runner may ignore or block signals; the child must not inherit that.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::signal(sig, SIG_DFL);
    exec_in(directory, program, args, options.env);
}

inline int wait_child(pid_t pid) {
    int raw = 0;
    while (::waitpid(pid, &raw, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return shell_status(raw);
}

// -1 while the child runs.
inline int poll_child(pid_t pid) {
    int raw = 0;
    return ::waitpid(pid, &raw, WNOHANG) == pid ? shell_status(raw) : -1;
}

}  // namespace melodine::testing
