/*
 * Builds one poll entry for each descriptor and returns the position of the first with an event.
 */
#include "platform/wait_readable.h"

#include <poll.h>

#include <vector>

namespace platform {

int wait_readable(std::initializer_list<int> fds, int timeout_ms) {
    std::vector<pollfd> p;
    // Negative ones keep their place: with {-1, 5}, a ready 5 gives 1.
    for (const int fd : fds) p.push_back({fd, POLLIN, 0});  // poll passes over negative ones
    if (::poll(p.data(), p.size(), timeout_ms) <= 0) return -1;
    for (std::size_t i = 0; i < p.size(); ++i)
        if (p[i].fd >= 0 && p[i].revents != 0) return static_cast<int>(i);
    return -1;
}

}  // namespace platform
