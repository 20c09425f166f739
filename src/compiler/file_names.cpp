/*
 * Works on names as plain text, so the files need not exist.
 */
#include "compiler/file_names.h"

namespace melodine {

std::string& force_extension(std::string& name, const char* extension) {
    const auto separator = name.find_last_of("\\/");
    const auto start = separator == std::string::npos ? 0 : separator + 1;
    const auto dot = name.find('.', start);
    // "a.b/song.v2.txt" with ".ORK" becomes "a.b/song.ORK": the search starts after the separator,
    // which spares dots in directory names.
    if (dot != std::string::npos) name.erase(dot);
    name += extension;
    return name;
}

std::string strip_directory(const std::string& path) {
    const auto separator = path.find_last_of("\\/");
    if (separator != std::string::npos) return path.substr(separator + 1);
    const auto colon = path.find(':');
    if (colon != std::string::npos) return path.substr(colon + 1);
    return path;
}

}  // namespace melodine
