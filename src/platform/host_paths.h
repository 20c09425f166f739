// How the score's DOS-style names map onto a Linux file system.
#pragma once

#include <string>
#include <sys/types.h>

namespace melodine {

// Every '\' becomes '/'; nothing else changes (a drive colon is an ordinary
// character here).
std::string host_path(const std::string& name);

// The path of an existing file whose name matches `name` with letter case
// ignored: each component is used as spelled when it exists, otherwise the
// first entry of its directory (in byte order) that matches ignoring ASCII
// case. Components that match nothing are kept as written.
std::string resolve_existing_path(const std::string& name);

// The module's path for the score file actually opened: same directory, the
// base name as spelled on disk, ".ork" when the score's own extension is all
// lower case, otherwise ".ORK".
std::string module_path_for(const std::string& opened_score);

mode_t current_umask();

// The process's working directory, or "." when it cannot be told.
std::string current_directory();

}  // namespace melodine
