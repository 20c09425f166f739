// How the score's DOS-style names map onto a Linux file system.
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>

namespace melodine {

// Every '\' becomes '/'; nothing else changes (a drive colon is an ordinary
// character here).
std::string host_path(const std::string& name);

// The path of an existing file whose name matches `name` with letter case
// ignored: each component as spelled when it exists, otherwise the entries
// of its directory that match ignoring ASCII case, in byte order; when the
// rest of the path leads nowhere under one, the next is tried. A directory
// that two spellings reach is tried once for each component. Unresolved,
// the name is kept as written.
std::string resolve_existing_path(const std::string& name);
// How many directory listings the lookups have made in this process.
uint64_t directory_listings();

// The module's path for the score file actually opened: same directory, the
// base name as spelled on disk, ".ork" when the score's own extension is all
// lower case, otherwise ".ORK".
std::string module_path_for(const std::string& opened_score);

mode_t current_umask();

// The process's working directory, or "." when it cannot be told.
std::string current_directory();

// True when `path` leads to something: a file, a directory, a device (a
// link that leads nowhere does not count).
bool path_exists(const std::string& path);

}  // namespace melodine
