/*
 * Turns file names that may use backslashes or the wrong letter case into paths that exist on a
 * case-sensitive host. Separators are converted first, then each component is looked up inside the
 * prefix already resolved, so a correction early in the path decides where the next search
 * happens. Separate helpers derive a module's path from a score's and read the process's umask.
 */
#include "sys/host_paths.h"

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>
#include <vector>

namespace melodine {
namespace {

bool exists(const std::string& path) {
    struct stat st {};
    // lstat does not follow links, so a dangling symlink counts as existing.
    return ::lstat(path.c_str(), &st) == 0;
}

bool equal_ignoring_case(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Folds ASCII letters only; other bytes, such as those of UTF-8 sequences, must match
        // exactly.
        auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
        if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// The first entry of `dir` (byte order) equal to `name` ignoring case.
std::string find_loosely(const std::string& dir, const std::string& name) {
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (d == nullptr) return {};
    std::string best;
    while (const dirent* e = ::readdir(d)) {
        const std::string entry = e->d_name;
        // readdir gives no fixed order, so the smallest match is kept: "SONG" wins over "song" on
        // every run.
        if (equal_ignoring_case(entry, name) && (best.empty() || entry < best)) best = entry;
    }
    ::closedir(d);
    return best;
}

}  // namespace

std::string host_path(const std::string& name) {
    std::string path = name;
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

std::string resolve_existing_path(const std::string& name) {
    const std::string path = host_path(name);
    if (path.empty() || exists(path)) return path;
    std::string done;  // resolved prefix, ends with '/' unless empty
    std::size_t start = 0;
    if (path[0] == '/') {
        done = "/";
        start = 1;
    }
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(start, end - start);
        const bool last = end == path.size();
        // A part with no match stays as written and the walk goes on: "DATA\New.txt" gives
        // "data/New.txt" when only "data" exists.
        if (!part.empty() && part != "." && part != ".." && !exists(done + part)) {
            const std::string found = find_loosely(done, part);
            if (!found.empty()) part = found;
        }
        done += part;
        if (last) break;
        done += '/';
        start = end + 1;
    }
    return done;
}

std::string module_path_for(const std::string& opened_score) {
    const auto slash = opened_score.rfind('/');
    const std::size_t base_start = slash == std::string::npos ? 0 : slash + 1;
    // Cuts at the base name's first dot, so "a.b/tune.x.mid" gives the stem "a.b/tune".
    const auto dot = opened_score.find('.', base_start);
    std::string stem = dot == std::string::npos ? opened_score : opened_score.substr(0, dot);
    bool lower_extension = false;
    if (dot != std::string::npos) {
        const std::string ext = opened_score.substr(dot + 1);
        // Needs a lowercase letter and no uppercase one: "mid" gives ".ork", but "Mid", "123" or
        // no extension gives ".ORK".
        lower_extension = !ext.empty() && std::none_of(ext.begin(), ext.end(), [](char c) {
            return c >= 'A' && c <= 'Z';
        }) && std::any_of(ext.begin(), ext.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    }
    return stem + (lower_extension ? ".ork" : ".ORK");
}

mode_t current_umask() {
    // umask() reports the old mask only by setting a new one, hence the second call to restore it.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

}  // namespace melodine
