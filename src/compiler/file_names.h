// File-name helpers. Both '\' and '/' separate directories.
#pragma once

#include <string>

namespace melodine {

// Replaces the extension (from the first dot after the last separator) by
// `extension`, or appends it when there is no such dot.
std::string& force_extension(std::string& name, const char* extension);
// The part after the last separator; else after the first ':'; else all.
std::string strip_directory(const std::string& path);

}  // namespace melodine
