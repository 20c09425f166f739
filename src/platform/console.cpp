/*
 * Thin wrappers over isatty, the window size ioctl and write; they keep no state, so each call
 * asks the system afresh.
 */
#include "platform/console.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace melodine {

bool is_terminal(int fd) { return ::isatty(fd) == 1; }

std::size_t terminal_width(int fd, std::size_t otherwise) {
    winsize ws{};
    return ::ioctl(fd, TIOCGWINSZ, &ws) == 0 ? ws.ws_col : otherwise;
}

void write_all(int fd, const char* text, std::size_t length) {
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n = ::write(fd, text + done, length - done);
        // Zero stops the loop too, or it could spin without progress.
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace melodine
