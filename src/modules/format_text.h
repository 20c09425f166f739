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

// The same appended to `out`, without a string of its own on the way: the
// piano roll writes one such line for every note.
template <class... Args>
void append_format(std::string& out, const char* fmt, Args... args) {
    char line[256];
    const int n = std::snprintf(line, sizeof line, fmt, args...);
    if (n < 0) return;
    if (static_cast<std::size_t>(n) < sizeof line) {
        out.append(line, static_cast<std::size_t>(n));
        return;
    }
    const std::size_t at = out.size();
    out.resize(at + static_cast<std::size_t>(n) + 1);
    std::snprintf(out.data() + at, static_cast<std::size_t>(n) + 1, fmt, args...);
    out.pop_back();
}

// Text from a module for a terminal: printable ASCII as it is, a backslash
// doubled, every other byte (controls, escape sequences, bytes from 0x7F
// up) as \xNN, as the listing shows them. A module cannot move the cursor
// or retitle the window.
inline std::string printable_text(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\\')
            out += "\\\\";
        else if (c < 0x20 || c >= 0x7F)
            out += format("\\x%02X", unsigned{c});
        else
            out += ch;
    }
    return out;
}

}  // namespace fm
