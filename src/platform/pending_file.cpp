/*
 * Creates an empty file beside the target and closes it, so that other code can write it by name.
 * An empty temp_ marks a failed creation, and commit and the destructor then leave the disk alone.
 * The path is also registered for removal on a fatal signal until the destructor runs.
 */
#include "platform/pending_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/host_paths.h"
#include "platform/terminal.h"

namespace melodine {
namespace {

// "DIR/.NAME.XXXXXX": hidden, and on the target's file system.
std::string temp_pattern(const std::string& path) {
    const auto slash = path.rfind('/');
    const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(0, base) + "." + path.substr(base) + ".XXXXXX";
}

}  // namespace

PendingFile::PendingFile(std::string target) : target_(std::move(target)) {
    const std::size_t slash = target_.rfind('/');
    const std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    const std::size_t dot = base.rfind('.');
    const std::string ext = dot == std::string::npos || dot == 0 ? "" : base.substr(dot);
    // For "out/a.wav" this gives "out/.a.wav.XXXXXX.wav", and the suffix length 4 tells mkostemps
    // where the X's end.
    std::string pattern = temp_pattern(target_) + ext;
    // Held until the constructor returns, so a fatal signal to this thread waits until the new
    // file is registered.
    FatalSignalHold hold;
    const int fd = ::mkostemps(pattern.data(), static_cast<int>(ext.size()), O_CLOEXEC);
    if (fd < 0) {
        error_ = target_ + ": cannot create a file beside it: " + std::strerror(errno);
        return;
    }
    // The finished file gets the mode a new file would have had.
    ::fchmod(fd, 0666 & ~current_umask());
    ::close(fd);
    temp_ = pattern;
    slot_ = remove_on_signal(temp_.c_str());
}

PendingFile::~PendingFile() {
    // Unlinked before the slot is forgotten, so a signal in between still finds the path
    // registered.
    if (!temp_.empty() && !done_) ::unlink(temp_.c_str());
    if (slot_ >= 0) forget_on_signal(slot_);
}

bool PendingFile::commit() {
    if (temp_.empty()) return false;
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
        error_ = target_ + ": cannot write: " + std::strerror(errno);
        return false;
    }
    done_ = true;
    return true;
}

}  // namespace melodine
