/*
 * Guards descriptors 0 to 2 at the start of a run and checks at its end that buffered output got
 * out.
 */
#include "platform/standard_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace melodine {

void hold_standard_streams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int held = ::open("/dev/null", O_RDONLY);
        // open() takes the lowest free number, normally fd itself; otherwise the descriptor is
        // moved there.
        if (held >= 0 && held != fd) {
            ::dup2(held, fd);
            ::close(held);
        }
    }
}

bool finish_standard_output(const char* program) {
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    // Zero when only an earlier write failed: the flush succeeds but the stream's error flag is
    // set, and EIO is reported.
    const int code = errno;
    if (flushed && !std::ferror(stdout)) return true;
    std::fprintf(stderr, "%s: standard output: cannot write: %s\n", program,
                 std::strerror(code != 0 ? code : EIO));
    return false;
}

}  // namespace melodine
