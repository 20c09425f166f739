// Sleeps until one of a few descriptors can be read, so that a loop wakes
// for what happened and not to look.
#pragma once

#include <initializer_list>

namespace platform {

// Waits up to `timeout_ms` (-1: no limit) for one of `fds` (negative ones
// are left out) to be readable or to hang up. The first such one's
// position in the list, or -1 after the timeout or a signal.
int wait_readable(std::initializer_list<int> fds, int timeout_ms);

}  // namespace platform
