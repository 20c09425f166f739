// printf into a std::string, for the module tools' texts.
#pragma once

#include <cstdio>
#include <string>

namespace fm {

// Short texts go through a buffer on the stack; longer ones are measured
// first, so nothing is ever cut off.
template <class... Args>
std::string format(const char* fmt, Args... args) {
    char line[256];
    const int n = std::snprintf(line, sizeof line, fmt, args...);
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < sizeof line) return std::string(line, static_cast<std::size_t>(n));
    std::string out(static_cast<std::size_t>(n), '\0');
    std::snprintf(out.data(), out.size() + 1, fmt, args...);
    return out;
}

}  // namespace fm
