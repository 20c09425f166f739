// Running melo on files in a temporary directory.
#pragma once

#include <string>
#include <vector>

#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace melo::testing {

using melodine::testing::Environment;
using melodine::testing::RunResult;
using melodine::testing::TempDir;

// Starts the built melo in a directory of the test's choosing and cuts what it printed into lines,
// ready to be compared with an expected list.
inline std::string melo_path() { return melodine::testing::binary_path("src/melo/melo"); }

inline RunResult run_melo(const std::vector<std::string>& args, const std::string& dir,
                          const Environment& env = {}) {
    return melodine::testing::run_binary(melo_path(), args, dir, env);
}

// The lines of a text, without their newlines.
inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    // A final newline adds no empty line, since the loop stops at the end of the text; an empty
    // line in between is kept, and an empty text gives no lines.
    while (pos < text.size()) {
        const std::size_t nl = text.find('\n', pos);
        out.push_back(text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos));
        if (nl == std::string::npos) break;
        pos = nl + 1;
    }
    return out;
}

}  // namespace melo::testing
