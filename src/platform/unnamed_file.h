// Files that get their name only when they are complete: created without
// one in the directory where they will live, so that nothing is left
// behind whatever ends the process, even SIGKILL.
#pragma once

#include <string>

namespace melodine {

// An unnamed file open for reading and writing in `dir`; -1 where the file
// system has no unnamed files.
int open_unnamed(const std::string& dir);
// Gives the unnamed file `fd` a fresh hidden name in `dir` (to `name`).
bool link_unnamed(int fd, const std::string& dir, std::string& name);
// A short hidden name in `dir` that is unlikely to exist.
std::string temporary_name(const std::string& dir, unsigned attempt);
// The directory part of a path ("." when there is none).
std::string directory_of(const std::string& path);

}  // namespace melodine
