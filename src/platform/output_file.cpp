/*
 * Builds an output so that a regular target changes only at the end: bytes go to a file without a
 * name, or under a temporary one, in the target's directory, and commit renames it over the
 * target. The order is open or adopt, then write, then commit. drop, which the destructor also
 * runs, discards what was not committed. A target such as a device or pipe is written directly
 * instead.
 */
#include "platform/output_file.h"

#include "platform/host_paths.h"
#include "platform/terminal.h"
#include "platform/unnamed_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>

namespace melodine {

namespace {

std::string reason(const std::string& target, const char* what, int code) {
    return target + ": " + what + ": " + std::strerror(code);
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
        // A rename would put a regular file in the place of a device or pipe, so these are opened
        // themselves.
        if (!S_ISREG(st.st_mode)) {
            fd_ = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd_ < 0) {
                error = reason(target, "cannot create", errno);
                return false;
            }
            direct_ = true;
            return true;
        }
        // The replacement is a new file, so the old permission bits are noted here and set in
        // commit.
        keep_mode_ = true;
        mode_ = st.st_mode & 07777;
    }
    // The same directory, since a rename cannot cross file systems.
    const std::string dir = directory_of(target);
    fd_ = open_unnamed(dir);
    if (fd_ >= 0) return true;
    // No unnamed files here: a named one, removed again on failure.
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::string name = temporary_name(dir, attempt);
        fd_ = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
            temp_path_ = name;
            return true;
        }
        // Only a taken name is worth another attempt; other errors would come again.
        if (errno != EEXIST) break;
    }
    error = reason(target, "cannot create", errno);
    return false;
}

// On success the descriptor belongs to this object, on false it stays the caller's. An output
// already in progress is dropped either way.
bool OutputFile::adopt(const std::string& target, int fd) {
    drop();
    struct stat st {};
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) return false;
    struct stat file {};
    struct stat dir {};
    // The file must have no name yet and lie on the target directory's file system, as a link
    // cannot cross to another.
    if (::fstat(fd, &file) != 0 || file.st_nlink != 0 || ::stat(directory_of(target).c_str(), &dir) != 0 ||
        dir.st_dev != file.st_dev)
        return false;
    target_ = target;
    // For a new target st is still zero, but then mode_ is not used; a umask of 022 gives 0644.
    keep_mode_ = exists;
    mode_ = st.st_mode & 07777;
    // A new output gets the mode a new file would have had.
    if (!exists) ::fchmod(fd, 0666 & ~current_umask());
    fd_ = fd;
    return true;
}

bool OutputFile::write(const void* data, std::size_t size, std::string& error) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd_, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        // A write may take part of the data: of 100 bytes it may take 60, and the next round sends
        // 40. Zero bytes taken counts as a full disk, which also keeps the loop from spinning.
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
    // Given up first, so that a later drop does not close the descriptor a second time.
    fd_ = -1;
    if (direct_) {
        direct_ = false;
        if (::close(fd) != 0) {
            error = reason(target_, "cannot write", errno);
            return false;
        }
        return true;
    }
    // Set before the rename, so the target does not show up with another mode.
    if (keep_mode_) ::fchmod(fd, static_cast<mode_t>(mode_));
    // From here each failure below must remove the name itself, as drop no longer knows it.
    std::string name = temp_path_;
    temp_path_.clear();
    // Data that cannot be written back shows at the latest here.
    if (::fsync(fd) != 0 && errno != EINVAL) {
        // The message is made first because close and unlink may change errno. EINVAL passes
        // above: such a file does not support syncing.
        error = reason(target_, "cannot write", errno);
        ::close(fd);
        if (!name.empty()) ::unlink(name.c_str());
        return false;
    }
    // From the name given to the rename, an interrupt waits: it would
    // leave the temporary name behind.
    const FatalSignalHold hold;
    // An unnamed file needs a name first, because rename works on names and a link cannot replace
    // an existing target.
    if (name.empty() && !link_unnamed(fd, directory_of(target_), name)) {
        error = reason(target_, "cannot create", errno);
        ::close(fd);
        return false;
    }
    if (::close(fd) != 0) {
        error = reason(target_, "cannot write", errno);
        ::unlink(name.c_str());
        return false;
    }
    // The rename swaps the target in one step: a reader finds the old file or the whole new one.
    if (::rename(name.c_str(), target_.c_str()) != 0) {
        error = reason(target_, "cannot create", errno);
        ::unlink(name.c_str());
        return false;
    }
    return true;
}

// Leaves the object ready for another open. Bytes already written to a direct target stay there.
void OutputFile::drop() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_path_.empty()) ::unlink(temp_path_.c_str());
    temp_path_.clear();
    direct_ = keep_mode_ = false;
}

std::string directory_to_become(const std::string& target) {
    struct stat st {};
    // Empty for an existing target that is not a regular file, as no new file will take its place.
    if (::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return {};
    return directory_of(target);
}

bool same_file(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    // Device and inode together identify a file, so links and different spellings compare equal.
    // If either path cannot be looked up the answer is false, even for two equal names.
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

bool write_whole_file(const std::string& target, const void* data, std::size_t size, std::string& error) {
    OutputFile file;
    // The first failure ends the chain with its error, and the destructor then discards the
    // partial file.
    return file.open(target, error) && file.write(data, size, error) && file.commit(error);
}

}  // namespace melodine
