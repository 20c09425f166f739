#include "platform/files.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/host_paths.h"
#include "platform/terminal.h"
#include "platform/unnamed_file.h"

namespace melodine {

void FileService::fail(int error_code) {
    // Zero means no error to callers, so a failure without a code is reported as EIO.
    last_os_error = static_cast<uint16_t>(error_code == 0 ? EIO : error_code);
}

FileHandle FileService::file_open_read(const std::string& name) {
    last_os_error = 0;
    const std::string path = resolve_existing_path(name);
    // Not blocking, so that a pipe without a writer cannot hold the run;
    // only a regular file is read (a device could give bytes for ever).
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        fail(errno);
        return 0;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        fail(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
        return 0;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return to_handle(fd);
}

std::string FileService::existing_path(const std::string& name) { return resolve_existing_path(name); }

uint64_t FileService::file_size(FileHandle handle) {
    struct stat st {};
    // A failure gives 0 as well, and last_os_error is left as it was.
    return ::fstat(to_fd(handle), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

FileHandle FileService::file_create(const std::string& name) {
    last_os_error = 0;
    const int fd = ::open(host_path(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        fail(errno);
        return 0;
    }
    return to_handle(fd);
}

uint32_t FileService::file_read(FileHandle handle, uint32_t count, void* buffer) {
    last_os_error = 0;
    auto* out = static_cast<char*>(buffer);
    uint32_t done = 0;
    // One read may deliver less than asked, so the loop goes on until the count is reached or the
    // file ends. A short result without an error therefore means the end.
    while (done < count) {
        const ssize_t n = ::read(to_fd(handle), out + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(errno);
            // Bytes read before the error are not counted, though they are already in the buffer.
            return 0;
        }
        if (n == 0) break;
        done += static_cast<uint32_t>(n);
    }
    return done;
}

uint32_t FileService::file_write(FileHandle handle, uint32_t count, const void* buffer) {
    last_os_error = 0;
    const auto* in = static_cast<const char*>(buffer);
    uint32_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(to_fd(handle), in + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            // A full disk or quota is no error here: last_os_error stays 0, and the caller sees it
            // from the short count.
            if (errno == ENOSPC || errno == EDQUOT) return done;  // full medium
            fail(errno);
            return 0;
        }
        if (n == 0) return done;
        done += static_cast<uint32_t>(n);
    }
    return done;
}

void FileService::file_close(FileHandle handle) {
    last_os_error = 0;
    if (::close(to_fd(handle)) != 0) fail(errno);
}

uint32_t FileService::file_seek(FileHandle handle, int32_t offset, int origin) {
    last_os_error = 0;
    // Any origin other than 0 or 1 counts from the end.
    const int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
    const off_t pos = ::lseek(to_fd(handle), offset, whence);
    if (pos < 0) {
        fail(errno);
        return 0;
    }
    return static_cast<uint32_t>(pos);
}

int FileService::file_delete(const std::string& name) {
    last_os_error = 0;
    if (::unlink(host_path(name).c_str()) != 0) {
        fail(errno);
        return 0;
    }
    return 1;
}

FileHandle FileService::file_create_private() {
    last_os_error = 0;
    int fd = -1;
#ifdef O_TMPFILE
    // Created without a name in the current directory and readable by the owner alone; it vanishes
    // when its last descriptor closes.
    fd = ::open(".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return to_handle(fd);
#endif
    // The file system cannot hold unnamed files: take a unique name and
    // unlink it at once, so that nothing is left whatever happens. The
    // fatal signals wait meanwhile, or one could leave the name behind.
    const FatalSignalHold hold;
    char name[] = "./.melodine-spill-XXXXXX";
    fd = ::mkostemp(name, O_CLOEXEC);
    if (fd < 0) {
        fail(errno);
        return 0;
    }
    ::unlink(name);
    return to_handle(fd);
}

FileHandle FileService::file_create_private_in(const std::string& directory, bool& linkable) {
    linkable = false;
#ifdef O_TMPFILE
    last_os_error = 0;
    // Without O_EXCL, so that it can be linked in once complete.
    const int fd = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) {
        linkable = true;
        return to_handle(fd);
    }
#else
    static_cast<void>(directory);
#endif
    return file_create_private();
}

FileHandle FileService::file_reopen_read(FileHandle handle) {
    last_os_error = 0;
    // A duplicate shares its file position with the original, so the rewind below moves the given
    // handle too.
    const int fd = ::fcntl(to_fd(handle), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        fail(errno);
        return 0;
    }
    if (::lseek(fd, 0, SEEK_SET) < 0) {
        fail(errno);
        ::close(fd);
        return 0;
    }
    return to_handle(fd);
}

namespace {

// "DIR/.NAME." for a file beside DIR/NAME: hidden, and sure to be on the
// same file system, so that a rename puts it in place at once.
std::string beside_prefix(const std::string& target) {
    const std::string path = host_path(target);
    const auto slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    // A name may have 255 bytes: the dots and the six letters must fit
    // beside a module whose own name nearly fills them.
    constexpr std::size_t kNameMax = 255, kAround = 1 + 1 + 6;
    // Cuts the base name to 247 bytes, as two dots and six letters take up 8 of the 255. For
    // "out/song" the prefix is "out/.song.".
    return dir + "." + base.substr(0, kNameMax - kAround) + ".";
}

}  // namespace

FileHandle FileService::file_create_beside(const std::string& target, std::string& temp_path) {
    last_os_error = 0;
    // Left empty on success, it tells the caller that the file has no name yet.
    temp_path.clear();
    // Unnamed while it is written: even SIGKILL leaves nothing behind.
    if (const int fd = open_unnamed(directory_of(host_path(target))); fd >= 0) {
        ::fchmod(fd, 0666 & ~current_umask());
        return to_handle(fd);
    }
    std::string pattern = beside_prefix(target) + "XXXXXX";
    // Writes the chosen letters into the pattern itself. The file starts with mode 0600, so the
    // usual mode under the umask is set afterwards.
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        fail(errno);
        return 0;
    }
    ::fchmod(fd, 0666 & ~current_umask());
    temp_path = pattern;
    return to_handle(fd);
}

FileHandle FileService::file_link_beside(FileHandle handle, const std::string& target,
                                         std::string& temp_path) {
    last_os_error = 0;
    temp_path.clear();
    // Only an unnamed file (no links) on the target's file system can be
    // given a name there at the end.
    struct stat file {};
    struct stat dir {};
    if (::fstat(to_fd(handle), &file) != 0 || file.st_nlink != 0 ||
        ::stat(directory_of(host_path(target)).c_str(), &dir) != 0 || dir.st_dev != file.st_dev) {
        // Also reported when one of the stat calls fails, so each of these cases looks the same to
        // the caller.
        fail(EXDEV);
        return 0;
    }
    const int fd = ::fcntl(to_fd(handle), F_DUPFD_CLOEXEC, 0);
    if (fd < 0 || ::lseek(fd, 0, SEEK_SET) < 0) {
        // Recorded before the close, which could change errno.
        fail(errno);
        if (fd >= 0) ::close(fd);
        return 0;
    }
    ::fchmod(fd, 0666 & ~current_umask());
    return to_handle(fd);
}

int FileService::file_name_unnamed(FileHandle handle, const std::string& target, std::string& temp_path) {
    last_os_error = 0;
    // Gives the file a temporary name in the target's directory, ready for file_rename, and
    // returns it in temp_path.
    if (!link_unnamed(to_fd(handle), directory_of(host_path(target)), temp_path)) {
        fail(errno);
        temp_path.clear();
        return 0;
    }
    return 1;
}

std::string FileService::file_keep_aside(const std::string& target) {
    const std::string path = host_path(target);
    struct stat st {};
    // lstat does not follow links, so a symbolic link gives an empty result, like a missing file.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        std::string name = temporary_name(directory_of(path), attempt);
        // A second hard link, not a copy: the old contents stay reachable under this name after
        // the target is replaced.
        if (::link(path.c_str(), name.c_str()) == 0) return name;
        // Only a name already in use is worth another attempt.
        if (errno != EEXIST) return {};
    }
    return {};
}

void FileService::file_copy_mode(const std::string& from, const std::string& to) {
    struct stat st {};
    // The mask drops the file type and keeps the permission and special bits. Failures are not
    // reported.
    if (::stat(host_path(from).c_str(), &st) == 0) ::chmod(host_path(to).c_str(), st.st_mode & 07777);
}

int FileService::file_rename(const std::string& from, const std::string& to) {
    last_os_error = 0;
    // Takes the place of an existing target in one step, so readers find either the old file or
    // the new one.
    if (::rename(host_path(from).c_str(), host_path(to).c_str()) != 0) {
        fail(errno);
        return 0;
    }
    return 1;
}

}  // namespace melodine
