/*
 * Builds a group of files in a staging folder and renames them to their final places at the end.
 * The calls run in order: open picks and creates the staging folder, add writes and syncs one file
 * there, commit moves the result. Whether the target existed when open looked decides the path: a
 * new target takes one rename of the whole staging folder, an existing one goes file by file
 * through place_each, which can undo its renames. A non-empty staging_ marks work still pending,
 * and discard, reached from commit or the destructor, clears it away.
 */
#include "platform/file_set.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/host_paths.h"

namespace melodine {

namespace {

std::string reason(const std::string& what, const char* doing, int code) {
    return what + ": " + doing + ": " + std::strerror(code);
}

std::string joined(const std::string& folder, const std::string& name) {
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

// What an earlier file of that name becomes while the set is put in place.
std::string kept_name(const std::string& name) { return "~" + name; }

}  // namespace

FileSet::~FileSet() { discard(); }

long FileSet::write_some(int fd, const char* bytes, std::size_t size) { return ::write(fd, bytes, size); }

bool FileSet::move(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str()) == 0;
}

bool FileSet::write_all(int fd, const char* bytes, std::size_t size) {
    // A write may take only part of the data, so the loop goes on from where it stopped: of 10
    // bytes with 4 taken, 6 remain.
    while (size > 0) {
        const long n = write_some(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that returns 0 sets no errno, so one is supplied for the message add builds.
            if (n == 0) errno = ENOSPC;
            return false;
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool FileSet::open(std::string& error) {
    std::string folder = folder_;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    struct stat st {};
    new_folder_ = ::stat(folder.c_str(), &st) != 0;
    std::string pattern;
    if (new_folder_) {
        const std::filesystem::path target(folder);
        std::error_code ec;
        if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ec);
        if (ec) {
            error = folder_ + ": cannot make the directory: " + ec.message();
            return false;
        }
        // Beside it, so that one rename puts the whole folder in place.
        const std::string base = target.filename().string();
        // For "out/songs/" the slash was stripped above, so base is "songs" and the pattern
        // "out/.songs.XXXXXX"; with the slash left on, filename() would be empty.
        pattern = (target.has_parent_path() ? target.parent_path().string() + "/" : std::string()) + "." +
                  base + ".XXXXXX";
    } else {
        pattern = joined(folder, ".new.XXXXXX");
    }
    if (::mkdtemp(pattern.data()) == nullptr) {
        error = reason(folder_, "cannot make the directory", errno);
        return false;
    }
    // The folder gets the mode a new one would have.
    if (new_folder_) ::chmod(pattern.c_str(), 0777 & ~current_umask());
    staging_ = pattern;
    folder_ = folder;
    return true;
}

bool FileSet::add(const std::string& name, const void* data, std::size_t size, std::string& error) {
    const std::string path = joined(staging_, name);
    // O_EXCL makes a second add of the same name fail instead of overwriting the first.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = reason(joined(folder_, name), "cannot write", errno);
        return false;
    }
    // Recorded before the write, so that discard also removes a file left half written.
    names_.push_back(name);
    // Data that cannot be written back shows at the latest at the fsync.
    const bool ok =
        write_all(fd, static_cast<const char*>(data), size) && (::fsync(fd) == 0 || errno == EINVAL);
    // close may change errno, so the code of a failed write or fsync is saved first.
    const int code = errno;
    if (::close(fd) != 0 && ok) {
        error = reason(joined(folder_, name), "cannot write", errno);
        return false;
    }
    if (!ok) error = reason(joined(folder_, name), "cannot write", code);
    return ok;
}

bool FileSet::commit(std::string& error) {
    if (staging_.empty()) {
        error = reason(folder_, "cannot write", EBADF);
        return false;
    }
    if (new_folder_) {
        if (!move(staging_, folder_)) {
            error = reason(folder_, "cannot make the directory", errno);
            return false;
        }
        staging_.clear();
        names_.clear();
        return true;
    }
    if (!place_each(error)) return false;
    discard();
    return true;
}

// Each earlier file is kept aside by a second name in the private folder
// before the new one replaces it, so that a failed rename can undo them all.
bool FileSet::place_each(std::string& error) {
    std::vector<bool> kept(names_.size(), false);
    // This pass only makes second names, so a failure in it leaves the target's own files
    // untouched. ENOENT means there was no earlier file; kept stays false and the undo below
    // unlinks the new one.
    for (std::size_t i = 0; i < names_.size(); ++i) {
        const std::string target = joined(folder_, names_[i]);
        const std::string aside = joined(staging_, kept_name(names_[i]));
        if (::link(target.c_str(), aside.c_str()) == 0)
            kept[i] = true;
        else if (errno != ENOENT) {
            error = reason(target, "cannot replace", errno);
            return false;
        }
    }
    for (std::size_t i = 0; i < names_.size(); ++i) {
        const std::string target = joined(folder_, names_[i]);
        if (move(joined(staging_, names_[i]), target)) continue;
        error = reason(target, "cannot write", errno);
        // If the third of three renames fails, i is 2 and files 0 and 1 are undone; file 2 needs
        // nothing, since a failed rename leaves its target alone.
        for (std::size_t j = 0; j < i; ++j) {
            const std::string placed = joined(folder_, names_[j]);
            if (kept[j])
                move(joined(staging_, kept_name(names_[j])), placed);
            else
                ::unlink(placed.c_str());
        }
        return false;
    }
    return true;
}

void FileSet::discard() {
    // With staging_ empty, joined would return the bare name and the unlinks below would act in
    // the current directory.
    if (staging_.empty()) return;
    for (const std::string& name : names_) {
        ::unlink(joined(staging_, name).c_str());
        ::unlink(joined(staging_, kept_name(name)).c_str());
    }
    ::rmdir(staging_.c_str());
    staging_.clear();
    names_.clear();
}

}  // namespace melodine
