// Linux: inotify on each file's directory, since editors that save by
// renaming a new file over the old one would end a watch on the file.
#include <cerrno>
#include <map>
#include <poll.h>
#include <set>
#include <sys/inotify.h>
#include <unistd.h>

#include "platform/file_watcher.h"

namespace platform {

namespace {

// Holds one inotify descriptor for its whole life; watch maps each directory's watch descriptor to
// the file names wanted there, and wait filters the events through that map.
class InotifyWatcher : public FileWatcher {
public:
    InotifyWatcher() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
    ~InotifyWatcher() override {
        if (fd_ >= 0) ::close(fd_);
    }
    InotifyWatcher(const InotifyWatcher&) = delete;
    InotifyWatcher& operator=(const InotifyWatcher&) = delete;

    bool usable() const { return fd_ >= 0; }

    bool watch(const std::string& path) override {
        const std::size_t slash = path.rfind('/');
        // "a/b.txt" gives "a", "/b.txt" gives "/", and a bare "b.txt" gives ".".
        const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
        const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        const int wd = ::inotify_add_watch(fd_, dir.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO);
        if (wd < 0) return false;
        // A second file in the same directory gets the same wd back, so its name joins the
        // existing set.
        names_[wd].insert(name);
        return true;
    }

    int wait_fd() const override { return fd_; }
    bool wait(int timeout_ms) override {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, timeout_ms) <= 0) return false;
        bool saved = false;
        alignas(inotify_event) char buffer[4096];
        // The descriptor does not block, so read fails and ends the loop once the queue is empty;
        // stopping earlier would leave it readable and wake the next wait for old saves.
        for (;;) {
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n <= 0) break;
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                const auto it = names_.find(e->wd);
                if (it != names_.end() && e->len > 0 && it->second.contains(e->name)) saved = true;
                // Records vary in length: len counts the padded name that follows the header.
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        }
        // This can be false before the timeout has passed, when the events were for other files.
        return saved;
    }

private:
    int fd_;
    std::map<int, std::set<std::string>> names_;
};

}  // namespace

std::unique_ptr<FileWatcher> make_file_watcher() {
    auto w = std::make_unique<InotifyWatcher>();
    if (!w->usable()) return nullptr;
    return w;
}

}  // namespace platform
