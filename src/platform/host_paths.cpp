/*
 * Turns names written with backslashes into host paths and finds existing files whose letter case
 * differs from the name given. A name that exists as written is returned at once; otherwise
 * resolve_from walks it one component at a time, trying each spelling found on disk and stepping
 * back when a directory leads nowhere. The result is the kind of path module_path_for expects, as
 * that one looks for '/' only.
 */
#include "platform/host_paths.h"

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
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

// Every entry of `dir` equal to `name` ignoring case, in byte order.
std::vector<std::string> find_all_loosely(const std::string& dir, const std::string& name) {
    std::vector<std::string> found;
    // An empty dir is the start of a relative path, and opendir needs "." for that.
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (d == nullptr) return found;
    while (const dirent* e = ::readdir(d)) {
        const std::string entry = e->d_name;
        if (equal_ignoring_case(entry, name)) found.push_back(entry);
    }
    ::closedir(d);
    // readdir gives entries in no fixed order; sorting makes the choice among several matches
    // repeatable.
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace

std::string host_path(const std::string& name) {
    std::string path = name;
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

namespace {

// The path components of `path` from `from` on, resolved under `done`; the
// spelling as written is tried first, then the entries that match ignoring
// case, in byte order, so a sibling that differs only in case cannot hide
// the file. Empty when nothing on disk matches.
std::string resolve_from(const std::string& path, std::size_t from, const std::string& done) {
    std::size_t end = path.find('/', from);
    if (end == std::string::npos) end = path.size();
    const bool last = end == path.size();
    const std::string part = path.substr(from, end - from);
    std::vector<std::string> spellings;
    if (part.empty() || part == "." || part == ".." || exists(done + part)) spellings.push_back(part);
    if (!part.empty() && part != "." && part != "..") {
        for (const std::string& entry : find_all_loosely(done, part))
            if (entry != part) spellings.push_back(entry);
    }
    for (const std::string& spelling : spellings) {
        std::string here = done + spelling;
        if (last) return here;
        // With directories SONGS and songs, "Songs/a.sco" tries SONGS first; if the file is not in
        // there, rest is empty and the loop goes on to songs.
        std::string rest = resolve_from(path, end + 1, here + '/');
        if (!rest.empty()) return rest;
    }
    return {};
}

}  // namespace

std::string resolve_existing_path(const std::string& name) {
    std::string path = host_path(name);
    if (path.empty() || exists(path)) return path;
    std::string root;
    std::size_t start = 0;
    if (path[0] == '/') {
        root.push_back('/');  // not root = "/": GCC 12's -Wrestrict misfires on it under the sanitizers
        // Starting after the slash keeps it from being taken as an empty first component.
        start = 1;
    }
    const std::string found = resolve_from(path, start, root);
    // One component without a match gives back the whole path as written, even if earlier ones
    // matched in another case.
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

}  // namespace melodine
