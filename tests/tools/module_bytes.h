// A hand-made module for the tools' tests: 48 ticks a quarter, 96 a
// second, tempo 120, with `title` (none when empty) and `music` after it.
#pragma once

#include <cstddef>
#include <string>

namespace melodine::testing {

inline std::string module_bytes(const std::string& title, const std::string& music) {
    std::string h(40, '\0');
    auto word = [&](std::size_t at, unsigned v) {
        h[at] = static_cast<char>(v & 0xFF);
        h[at + 1] = static_cast<char>(v >> 8);
    };
    h.replace(0, 4, "ORKA");
    word(4, 0x0101);
    const std::size_t texts = title.empty() ? 0 : title.size() + 1;
    word(8, static_cast<unsigned>(40 + texts));
    word(10, 48);
    word(12, 96);
    if (!title.empty()) word(14, 40);
    word(38, 120);
    return h + (title.empty() ? "" : title + std::string(1, '\0')) + music;
}

}  // namespace melodine::testing
