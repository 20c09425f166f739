// Runs a built program as run_binary does, but never waits longer than a
// bound: a program still running then is killed and the run counts as
// timed out, so that a hang fails its test instead of holding the suite.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/run_binary.h"

namespace melodine::testing {

struct BoundedRun {
    RunResult result;
    bool timed_out = false;
};

struct RunLimits {
    double seconds = 10;
    std::string stdin_file = "/dev/null";
    std::string stdout_file;   // empty: captured
    long long file_size = -1;  // RLIMIT_FSIZE in bytes, -1 for none (SIGXFSZ ignored)
};

inline BoundedRun run_bounded(const std::string& program, const std::vector<std::string>& args,
                              const std::string& directory, const RunLimits& limits = {},
                              const Environment& env = {}) {
    BoundedRun run;
    int out_pipe[2], err_pipe[2];
    if (::pipe(out_pipe) != 0 || ::pipe(err_pipe) != 0) return run;
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int out =
            limits.stdout_file.empty() ? out_pipe[1] : ::open(limits.stdout_file.c_str(), O_WRONLY);
        ::dup2(out, 1);
        ::dup2(err_pipe[1], 2);
        ::close(out_pipe[0]);
        ::close(err_pipe[0]);
        const int in = ::open(limits.stdin_file.c_str(), O_RDONLY | O_NONBLOCK);
        if (in >= 0) ::dup2(in, 0);
        if (limits.file_size >= 0) {
            ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG
            const rlimit limit{static_cast<rlim_t>(limits.file_size), static_cast<rlim_t>(limits.file_size)};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        exec_in(directory, program, args, env);
    }
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(limits.seconds);
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* into[2] = {&run.result.out, &run.result.err};
    int open = 2;
    while (open > 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            run.timed_out = true;
            ::kill(pid, SIGKILL);
            break;
        }
        if (::poll(fds, 2, static_cast<int>(left.count())) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[65536];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0) {
                fds[i].fd = -1;
                --open;
            } else {
                into[i]->append(buffer, static_cast<std::size_t>(n));
            }
        }
    }
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    // Its outputs closed, it may still run: waited for within the bound too.
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= end) {
            run.timed_out = true;
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        ::usleep(2000);
    }
    run.result.status = shell_status(status);
    return run;
}

}  // namespace melodine::testing
