#include "platform/host_paths.h"

#include <algorithm>
#include <atomic>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <set>
#include <tuple>
#include <vector>

namespace melodine {
namespace {

// lstat does not follow a link, so a symbolic link whose target is gone still counts as existing.
bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool equal_ignoring_case(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Only A to Z are folded; the bytes of a UTF-8 character must match exactly.
        auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
        if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

std::atomic<uint64_t> listings{0};

// Every entry of `dir` equal to `name` ignoring case, in byte order.
std::vector<std::string> find_all_loosely(const std::string& dir, const std::string& name) {
    std::vector<std::string> found;
    listings.fetch_add(1, std::memory_order_relaxed);
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (d == nullptr) return found;
    while (const dirent* e = ::readdir(d)) {
        const std::string entry = e->d_name;
        if (equal_ignoring_case(entry, name)) found.push_back(entry);
    }
    ::closedir(d);
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace

std::string host_path(const std::string& name) {
    std::string path = name;
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

uint64_t directory_listings() { return listings.load(std::memory_order_relaxed); }

namespace {

// A directory, whatever the spelling that reached it.
struct DirectoryId {
    dev_t device;
    ino_t inode;
    std::size_t from;  // the component looked for in it
    friend bool operator<(const DirectoryId& a, const DirectoryId& b) {
        return std::tie(a.device, a.inode, a.from) < std::tie(b.device, b.inode, b.from);
    }
};

// One lookup: the directories where the rest of the path led nowhere.
// Spellings that reach the same directory (a link to ".", say) are not
// tried again, so each component lists each directory at most once.
class Resolver {
public:
    explicit Resolver(const std::string& path) : path_(path) {}

    // The path components from `from` on, resolved under `done`; the
    // spelling as written is tried first, then the entries that match
    // ignoring case, in byte order, so a sibling that differs only in case
    // cannot hide the file. Empty when nothing on disk matches.
    std::string resolve_from(std::size_t from, const std::string& done) {
        std::size_t end = path_.find('/', from);
        if (end == std::string::npos) end = path_.size();
        const bool last = end == path_.size();
        const std::string part = path_.substr(from, end - from);
        const bool plain = part.empty() || part == "." || part == "..";
        struct stat st {};
        const bool known = ::stat(done.empty() ? "." : done.c_str(), &st) == 0;
        const DirectoryId id{st.st_dev, st.st_ino, from};
        if (known && failed_.contains(id)) return {};
        if (plain || exists(done + part))
            if (std::string found = try_spelling(part, end, last, done); !found.empty()) return found;
        if (!plain)
            for (const std::string& entry : find_all_loosely(done, part))
                if (entry != part)
                    if (std::string found = try_spelling(entry, end, last, done); !found.empty())
                        return found;
        if (known) failed_.insert(id);
        return {};
    }

private:
    std::string try_spelling(const std::string& spelling, std::size_t end, bool last,
                             const std::string& done) {
        std::string here = done + spelling;
        if (last) return here;
        return resolve_from(end + 1, here + '/');
    }

    const std::string& path_;
    std::set<DirectoryId> failed_;
};

}  // namespace

std::string resolve_existing_path(const std::string& name) {
    std::string path = host_path(name);
    if (path.empty() || exists(path)) return path;
    std::string root;
    std::size_t start = 0;
    if (path[0] == '/') {
        root.push_back('/');  // not root = "/": GCC 12's -Wrestrict misfires on it under the sanitizers
        start = 1;
    }
    const std::string found = Resolver(path).resolve_from(start, root);
    return found.empty() ? path : found;
}

std::string module_path_for(const std::string& opened_score) {
    const auto slash = opened_score.rfind('/');
    const std::size_t base_start = slash == std::string::npos ? 0 : slash + 1;
    // The first dot of the base name ends the stem: "v1.0/song.b.sco" gives "v1.0/song.ork". An
    // extension without letters, or no extension, gives ".ORK".
    const auto dot = opened_score.find('.', base_start);
    std::string stem = dot == std::string::npos ? opened_score : opened_score.substr(0, dot);
    bool lower_extension = false;
    if (dot != std::string::npos) {
        const std::string ext = opened_score.substr(dot + 1);
        lower_extension = !ext.empty() &&
                          std::none_of(ext.begin(), ext.end(), [](char c) { return c >= 'A' && c <= 'Z'; }) &&
                          std::any_of(ext.begin(), ext.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    }
    return stem + (lower_extension ? ".ork" : ".ORK");
}

mode_t current_umask() {
    // The mask can only be read by setting it, hence the second call to put it back. No other
    // thread may create files in between, as the mask is 0 then.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

std::string current_directory() {
    std::vector<char> buffer(4096);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        // Every failure doubles the buffer, whatever its cause, so a lasting error ends in "."
        // after the try with 2 MB.
        if (buffer.size() > (1u << 20)) return ".";
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

bool path_exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace melodine
