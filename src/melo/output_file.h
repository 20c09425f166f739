// Writing a command's output files: under a temporary name beside the
// target, renamed over it only when every byte is written, so that a
// failure never leaves half a file under the real name.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace melo {

// Writes `bytes` to `path` that way (platform/output_file.h: unnamed until
// complete; a replaced file keeps its permission bits). On failure returns
// false and leaves a sentence naming the file in `error`.
bool write_file_replacing(const std::string& path, std::span<const uint8_t> bytes, std::string& error);

// True when `output` names the file `input` (also through another path or
// a link), with `error` "OUTPUT: is the WHAT being read; it is not
// overwritten", as the module tools refuse it.
bool output_is_input(const std::string& input, const std::string& output, const char* what,
                     std::string& error);

// The whole content of a regular file of at most 4 GiB; false with a
// sentence naming it in `error` (a device or a pipe is refused at once).
bool read_whole_file(const std::string& path, std::string& bytes, std::string& error);

// A file that another library writes (a sound file): made under a private
// name beside its target, renamed at the end, removed if the run fails or
// is interrupted.
class PendingFile {
public:
    // Creates the temporary file beside `target`, with the same extension.
    explicit PendingFile(std::string target);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // False when the temporary file could not be made (error() says why).
    bool ok() const { return !temp_.empty(); }
    const std::string& temp_path() const { return temp_; }
    const std::string& error() const { return error_; }
    // Renames it to the target; false (with error()) when that fails.
    bool commit();

private:
    std::string target_, temp_, error_;
    int slot_ = -1;
    bool done_ = false;
};

}  // namespace melo
