// melo with --watch in the background, its standard error read as it
// comes.
#pragma once

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "melo_run.h"

namespace melo::testing {

// Runs melo as a child process whose standard error comes back through a pipe, so a test can act
// on messages while the program still runs. Waiting calls drain the pipe into one growing string
// and move a cursor past each match, so messages have to be awaited in the order they are printed.
// Ending the child sends SIGINT and collects its status; the destructor kills a child not yet
// collected.
class WatchedPlay {
public:
    WatchedPlay(const std::string& dir, const std::vector<std::string>& args) {
        int err[2];
        if (::pipe(err) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(err[1], 2);
            ::close(err[0]);
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
            ::dup2(null, 1);
            melodine::testing::exec_in(dir, melo_path(), args, {});
        }
        ::close(err[1]);
        // The parent's write end is closed by now, so a read reports end of file once the child's
        // side is gone.
        fd_ = err[0];
    }
    ~WatchedPlay() {
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would kill the same child and close the same descriptor a second time.
    WatchedPlay(const WatchedPlay&) = delete;
    WatchedPlay& operator=(const WatchedPlay&) = delete;

    // Reads until `text` has been printed since the last text waited for;
    // false after `seconds`.
    bool wait_for(const std::string& text, double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            // Searching all text since the last match, before looking at the clock, finds a
            // message split across two reads or already buffered.
            const std::size_t at = err_.find(text, seen_);
            if (at != std::string::npos) {
                seen_ = at + text.size();
                return true;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{fd_, POLLIN, 0};
            // A timeout or an interrupted poll goes back to the deadline check.
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char buffer[4096];
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n <= 0) return false;
            err_.append(buffer, static_cast<std::size_t>(n));
        }
    }
    int stop() {
        ::kill(pid_, SIGINT);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        reaped_ = true;
        return melodine::testing::shell_status(status);
    }
    // Ctrl-C; the exit status, or -1 when it does not end within `seconds`.
    int interrupt(double seconds) {
        ::kill(pid_, SIGINT);
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        int status = 0;
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            // reaped_ stays false here, so the destructor still kills the child.
            if (std::chrono::steady_clock::now() >= end) return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        reaped_ = true;
        return melodine::testing::shell_status(status);
    }
    const std::string& err() const { return err_; }

private:
    pid_t pid_ = -1;
    int fd_ = -1;
    bool reaped_ = false;
    std::string err_;
    std::size_t seen_ = 0;
};

}  // namespace melo::testing
