/*
 * Reads regular files into memory, either whole or only their start. Both ways open through
 * open_regular, which refuses everything else, and then loop over read_some, since one read may
 * return less than was asked for. The size from fstat is only a first guess: the buffer is trimmed
 * or extended to what the reads deliver. After a failure the buffer may hold partial data, so the
 * result must be checked before it is used.
 */
#include "platform/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace melodine {

namespace {

// A regular file opened for reading, or -1 with `error`. Not blocking: a
// pipe with no writer must not hold the open.
int open_regular(const std::string& path, struct stat& st, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = path + ": cannot open: " + std::strerror(errno);
        return -1;
    }
    // Checked on the open descriptor and not on the path, so the answer is about the very file
    // that will be read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // A directory can be opened for reading and fails only at the read, so its usual error
        // text is given here.
        error = path + (S_ISDIR(st.st_mode) ? std::string(": cannot read: ") + std::strerror(EISDIR)
                                            : std::string(": not a regular file"));
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// One read into `into`, again after a signal: the bytes read (0 at the
// end), or -1 with `error`.
ssize_t read_some(int fd, uint8_t* into, std::size_t room, const std::string& path, std::string& error) {
    for (;;) {
        const ssize_t n = ::read(fd, into, room);
        // errno means something only after a failure, so n is tested first.
        if (n >= 0 || errno != EINTR) {
            if (n < 0) error = path + ": cannot read: " + std::strerror(errno);
            return n;
        }
    }
}

}  // namespace

bool read_regular_file_start(const std::string& path, std::size_t count, std::vector<uint8_t>& bytes,
                             std::string& error) {
    bytes.clear();
    struct stat st {};
    const int fd = open_regular(path, st, error);
    if (fd < 0) return false;
    bytes.resize(count);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = read_some(fd, bytes.data() + done, count - done, path, error);
        if (n < 0) {
            ::close(fd);
            return false;
        }
        // The file is shorter than `count`; that is no error, and the buffer is cut to `done`
        // below.
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    bytes.resize(done);
    return true;
}

namespace {

// Into a vector of bytes or a string alike.
template <class Bytes>
bool read_whole(const std::string& path, uint64_t limit, const std::string& limit_text, Bytes& bytes,
                std::string& error) {
    bytes.clear();
    struct stat st {};
    const int fd = open_regular(path, st, error);
    if (fd < 0) return false;
    // Closes the file and returns false, so that a caller can refuse with a single return.
    const auto too_big = [&](uint64_t size) {
        error = path + ": " + std::to_string(size) + " bytes, more than " + limit_text;
        ::close(fd);
        return false;
    };
    const auto size = static_cast<uint64_t>(st.st_size);
    if (size > limit) return too_big(size);
    bytes.resize(static_cast<std::size_t>(size));
    std::size_t done = 0;
    for (;;) {
        uint8_t extra[4096];
        // Past the size seen the file grew: take what comes, up to the limit.
        const bool full = done == bytes.size();
        uint8_t* into = full ? extra : reinterpret_cast<uint8_t*>(bytes.data()) + done;
        const std::size_t room = full ? sizeof extra : bytes.size() - done;
        const ssize_t n = read_some(fd, into, room, path, error);
        if (n < 0) {
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        if (full) {
            // Checked before appending, so the buffer never grows past the limit: with a limit of
            // 6, the 5 + 3 bytes above are refused as 8.
            if (done + static_cast<std::size_t>(n) > limit) return too_big(done + static_cast<uint64_t>(n));
            bytes.insert(bytes.end(), extra, extra + n);
        }
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // A file that shrank since fstat ends early, and the unread tail of zeros is cut off.
    bytes.resize(done);
    return true;
}

}  // namespace

bool read_regular_file(const std::string& path, uint64_t limit, const std::string& limit_text,
                       std::vector<uint8_t>& bytes, std::string& error) {
    return read_whole(path, limit, limit_text, bytes, error);
}

bool read_regular_file(const std::string& path, uint64_t limit, const std::string& limit_text,
                       std::string& bytes, std::string& error) {
    return read_whole(path, limit, limit_text, bytes, error);
}

}  // namespace melodine
