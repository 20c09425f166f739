/*
 * Thin wrappers round POSIX calls on bare descriptors, with no state of their own; the read and
 * write loops start again when a signal interrupts them.
 */
#include "platform/console.h"

#include <cerrno>
#include <csignal>
#include <sys/ioctl.h>
#include <unistd.h>

namespace melodine {

bool is_terminal(int fd) { return ::isatty(fd) == 1; }

std::size_t terminal_width(int fd, std::size_t otherwise) {
    winsize ws{};
    return ::ioctl(fd, TIOCGWINSZ, &ws) == 0 ? ws.ws_col : otherwise;
}

bool write_all(int fd, const char* text, std::size_t length) {
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n = ::write(fd, text + done, length - done);
        if (n < 0 && errno == EINTR) continue;
        // A write of 0 bytes counts as a failure, or the loop could spin without progress.
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::size_t read_some(int fd, char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t n = ::read(fd, buffer, size);
        if (n < 0 && errno == EINTR) continue;
        // End of input and failure look alike to the caller.
        return n > 0 ? static_cast<std::size_t>(n) : 0;
    }
}

void ignore_broken_pipe() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace melodine
