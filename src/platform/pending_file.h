// A file that another library writes by name (a sound file, a picture):
// made empty under a private name beside its target, with the same
// extension so that the library picks the same format, renamed at the end,
// removed if the run fails or is interrupted.
#pragma once

#include <string>

namespace melodine {

class PendingFile {
public:
    // Creates the temporary file beside `target`, with the same extension
    // and the mode a new file would get.
    explicit PendingFile(std::string target);
    ~PendingFile();  // a file not committed is removed
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // False when the temporary file could not be made; error() is then
    // "TARGET: cannot create a file beside it: reason".
    bool ok() const { return !temp_.empty(); }
    const std::string& temp_path() const { return temp_; }
    const std::string& error() const { return error_; }
    // Renames it to the target; false with error() "TARGET: cannot write:
    // reason" when that fails.
    bool commit();

private:
    std::string target_, temp_, error_;
    int slot_ = -1;
    bool done_ = false;
};

}  // namespace melodine
