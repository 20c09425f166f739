// An output file of the module tools. It is written beside its target
// under a temporary name (an unnamed file where the file system has them)
// and takes the target's name only when it is complete, so a failure
// leaves nothing behind and never touches what was there. A target that
// exists but is no regular file (a device, a pipe) is written as it is and
// never removed; a directory is refused.
#pragma once

#include <cstddef>
#include <string>

namespace melodine {

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();  // an output not committed is dropped
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // False with `error` "TARGET: cannot create: reason" and errno set.
    bool open(const std::string& target, std::string& error);
    // Takes `fd`, a complete file made unnamed and linkable on the target's
    // file system (FileService::file_create_private_in), as the output in
    // place of one written here: commit names it. False where the target
    // is no regular file to replace or the file lies elsewhere; `fd` stays
    // the caller's then.
    bool adopt(const std::string& target, int fd);
    int fd() const { return fd_; }
    // All of it, or false with `error` "TARGET: cannot write: reason".
    bool write(const void* data, std::size_t size, std::string& error);
    // Closes the file and gives it the target's name (a replaced file's
    // permission bits are kept). False with `error` when that fails; the
    // temporary is gone then.
    bool commit(std::string& error);
    // Closes and removes the temporary; a device is only closed.
    void drop();

private:
    std::string target_;
    std::string temp_path_;  // a named temporary, when there is no unnamed one
    int fd_ = -1;
    bool direct_ = false;  // writing into an existing device or pipe
    bool keep_mode_ = false;
    unsigned mode_ = 0;
};

// Where a file that may become `target` is best made: the target's
// directory, or empty when the target is no regular file to replace (a
// device, a pipe, a directory).
std::string directory_to_become(const std::string& target);

// True when both names lead to one file (same device and inode).
bool same_file(const std::string& a, const std::string& b);

// One file written whole through an OutputFile; false with `error`.
bool write_whole_file(const std::string& target, const void* data, std::size_t size, std::string& error);
inline bool write_whole_file(const std::string& target, const std::string& text, std::string& error) {
    return write_whole_file(target, text.data(), text.size(), error);
}

}  // namespace melodine
