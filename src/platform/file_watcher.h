// Tells when one of a few files is saved: written and closed in place, or
// replaced by a rename, as editors do.
#pragma once

#include <memory>
#include <string>

namespace platform {

class FileWatcher {
public:
    virtual ~FileWatcher() = default;
    // Watches `path` (the file need not exist yet). False when the system
    // refuses.
    virtual bool watch(const std::string& path) = 0;
    // Waits up to `timeout_ms` for a save of a watched file; true when one
    // came (all saves waiting by then are taken together).
    virtual bool wait(int timeout_ms) = 0;
    // A descriptor a save makes readable, for a wait beside others (then
    // wait(0) takes the saves); -1 when there is none.
    virtual int wait_fd() const { return -1; }
};

// Null when the system has no way to watch files.
std::unique_ptr<FileWatcher> make_file_watcher();

}  // namespace platform
