/*
 * Both ends are non-blocking: a full pipe cannot hold up notify(), and clear() can read until
 * nothing is left.
 */
#include "platform/wake_pipe.h"

#include <fcntl.h>
#include <unistd.h>

namespace melodine {

WakePipe::WakePipe() {
    if (::pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) fds_[0] = fds_[1] = -1;
}

WakePipe::~WakePipe() {
    for (const int fd : fds_)
        if (fd >= 0) ::close(fd);
}

void WakePipe::notify() const {
    if (fds_[1] < 0) return;
    const char wake = 1;
    // A write that fails on a full pipe loses nothing, as the read end is readable already.
    [[maybe_unused]] const ssize_t n = ::write(fds_[1], &wake, 1);
}

void WakePipe::clear() const {
    char drained[16];
    while (fds_[0] >= 0 && ::read(fds_[0], drained, sizeof drained) > 0) {}
}

}  // namespace melodine
