// A file that appears under its name only when it is complete: written
// under a private name beside its target, renamed at the end, removed if
// the run fails or is interrupted.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace melo {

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

// Writes `bytes` to `path` through a PendingFile; false with `error` set.
bool write_whole_file(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);

}  // namespace melo
