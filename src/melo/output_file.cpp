#include "melo/output_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/host_paths.h"
#include "platform/terminal.h"

namespace melo {

PendingFile::PendingFile(std::string target) : target_(std::move(target)) {
    const std::size_t slash = target_.rfind('/');
    const std::string dir = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    const std::size_t dot = base.rfind('.');
    const std::string ext = dot == std::string::npos || dot == 0 ? "" : base.substr(dot);
    std::string pattern = dir + "." + base + ".XXXXXX" + ext;
    melodine::FatalSignalHold hold;
    const int fd = ::mkstemps(pattern.data(), static_cast<int>(ext.size()));
    if (fd < 0) {
        error_ = target_ + ": " + std::strerror(errno);
        return;
    }
    // The finished file gets the mode a new file would have had.
    ::fchmod(fd, 0666 & ~melodine::current_umask());
    ::close(fd);
    temp_ = pattern;
    slot_ = melodine::remove_on_signal(temp_.c_str());
}

PendingFile::~PendingFile() {
    if (!temp_.empty() && !done_) ::unlink(temp_.c_str());
    if (slot_ >= 0) melodine::forget_on_signal(slot_);
}

bool PendingFile::commit() {
    if (temp_.empty()) return false;
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
        error_ = target_ + ": " + std::strerror(errno);
        return false;
    }
    done_ = true;
    return true;
}

bool write_whole_file(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
    PendingFile file(path);
    if (!file.ok()) {
        error = file.error();
        return false;
    }
    std::FILE* f = std::fopen(file.temp_path().c_str(), "wb");
    bool ok = f != nullptr;
    if (ok) ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (f != nullptr && std::fclose(f) != 0) ok = false;
    if (!ok) {
        error = path + ": " + std::strerror(errno != 0 ? errno : EIO);
        return false;
    }
    if (!file.commit()) {
        error = file.error();
        return false;
    }
    return true;
}

}  // namespace melo
