/*
 * Creates files without a name and later links them into a directory under generated names.
 * link_unnamed() tries up to 100 names, and since linkat() refuses an existing one, a collision
 * costs only another try.
 */
#include "platform/unnamed_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>

namespace melodine {

// "a" gives ".", "/a" gives "/" and "out/a" gives "out".
std::string directory_of(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string temporary_name(const std::string& dir, unsigned attempt) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // The attempt number is mixed in so that retries within one clock tick still differ.
    uint64_t x = (static_cast<uint64_t>(now.tv_nsec) << 20) ^ static_cast<uint64_t>(now.tv_sec) ^
                 (static_cast<uint64_t>(::getpid()) << 40) ^ (uint64_t{attempt} * 0x9E3779B97F4A7C15u);
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string name = dir + "/.orkout-";
    for (int i = 0; i < 8; ++i) {
        x = x * 6364136223846793005u + 1442695040888963407u;
        // The high bits are used because the low ones of such a generator repeat after a short
        // cycle.
        name += kLetters[(x >> 33) % 62];
    }
    return name;
}

int open_unnamed(const std::string& dir) {
#ifdef O_TMPFILE
    return ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
#else
    errno = EOPNOTSUPP;
    return -1;
#endif
}

bool link_unnamed(int fd, const std::string& dir, std::string& name) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        name = temporary_name(dir, attempt);
        // The /proc entry is a symbolic link; following it links the file, not the entry.
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
        if (errno == ENOENT &&  // no /proc: the same through the descriptor itself
            ::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0)
            return true;
        if (errno != EEXIST) return false;
    }
    return false;
}

}  // namespace melodine
