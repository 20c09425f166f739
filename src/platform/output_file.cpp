#include "platform/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>

namespace melodine {

namespace {

std::string directory_of(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A short hidden name in `dir` that is unlikely to exist: a long target
// name must not make the temporary's too long.
std::string temporary_name(const std::string& dir, unsigned attempt) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    uint64_t x = (static_cast<uint64_t>(now.tv_nsec) << 20) ^ static_cast<uint64_t>(now.tv_sec) ^
                 (static_cast<uint64_t>(::getpid()) << 40) ^ (uint64_t{attempt} * 0x9E3779B97F4A7C15u);
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string name = dir + "/.orkout-";
    for (int i = 0; i < 8; ++i) {
        x = x * 6364136223846793005u + 1442695040888963407u;
        name += kLetters[(x >> 33) % 62];
    }
    return name;
}

std::string reason(const std::string& target, const char* what, int code) {
    return target + ": " + what + ": " + std::strerror(code);
}

// Gives the unnamed file `fd` a fresh name in `dir`.
bool link_unnamed(int fd, const std::string& dir, std::string& name) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        name = temporary_name(dir, attempt);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
        if (errno == ENOENT &&  // no /proc: the same through the descriptor itself
            ::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0)
            return true;
        if (errno != EEXIST) return false;
    }
    return false;
}

}  // namespace

OutputFile::~OutputFile() { drop(); }

bool OutputFile::open(const std::string& target, std::string& error) {
    drop();
    target_ = target;
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            error = reason(target, "cannot create", EISDIR);
            errno = EISDIR;
            return false;
        }
        if (!S_ISREG(st.st_mode)) {
            fd_ = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd_ < 0) {
                error = reason(target, "cannot create", errno);
                return false;
            }
            direct_ = true;
            return true;
        }
        keep_mode_ = true;
        mode_ = st.st_mode & 07777;
    }
    const std::string dir = directory_of(target);
#ifdef O_TMPFILE
    fd_ = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd_ >= 0) return true;
#endif
    // No unnamed files here: a named one, removed again on failure.
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::string name = temporary_name(dir, attempt);
        fd_ = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
            temp_path_ = name;
            return true;
        }
        if (errno != EEXIST) break;
    }
    error = reason(target, "cannot create", errno);
    return false;
}

bool OutputFile::write(const void* data, std::size_t size, std::string& error) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd_, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = reason(target_, "cannot write", n < 0 ? errno : ENOSPC);
            return false;
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool OutputFile::commit(std::string& error) {
    if (fd_ < 0) {
        error = reason(target_, "cannot write", EBADF);
        return false;
    }
    const int fd = fd_;
    fd_ = -1;
    if (direct_) {
        direct_ = false;
        if (::close(fd) != 0) {
            error = reason(target_, "cannot write", errno);
            return false;
        }
        return true;
    }
    if (keep_mode_) ::fchmod(fd, static_cast<mode_t>(mode_));
    std::string name = temp_path_;
    temp_path_.clear();
    if (name.empty() && !link_unnamed(fd, directory_of(target_), name)) {
        error = reason(target_, "cannot create", errno);
        ::close(fd);
        return false;
    }
    // Data that cannot be written back shows at the latest here.
    if (::fsync(fd) != 0 && errno != EINVAL) {
        error = reason(target_, "cannot write", errno);
        ::close(fd);
        ::unlink(name.c_str());
        return false;
    }
    if (::close(fd) != 0) {
        error = reason(target_, "cannot write", errno);
        ::unlink(name.c_str());
        return false;
    }
    if (::rename(name.c_str(), target_.c_str()) != 0) {
        error = reason(target_, "cannot create", errno);
        ::unlink(name.c_str());
        return false;
    }
    return true;
}

void OutputFile::drop() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_path_.empty()) ::unlink(temp_path_.c_str());
    temp_path_.clear();
    direct_ = keep_mode_ = false;
}

bool same_file(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

bool write_whole_file(const std::string& target, const void* data, std::size_t size, std::string& error) {
    OutputFile file;
    return file.open(target, error) && file.write(data, size, error) && file.commit(error);
}

}  // namespace melodine
