// Score texts that tests of several parts feed to the compiler's reading.
#pragma once

#include <string>

namespace melodine::testing {

// A voice line longer than the first read of a line: 3 + 156 characters
// fill it, and "1 1|" goes on past column 159.
inline std::string long_line() {
    std::string s = "M1|";
    for (int i = 0; i < 78; ++i) s += "1 ";
    return s + "1 1|\n";
}

}  // namespace melodine::testing
