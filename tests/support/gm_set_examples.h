// Example scores that play the General MIDI set: it is made into a build
// tree (scripts/gm-bank.sh), not kept in examples/, so a copy of examples/
// alone does not compile them; e2e/gm_set_test.cpp does.
#pragma once

#include <filesystem>
#include <string>

#include "support/file_text.h"

namespace melodine::testing {

// Whether the score's .TMBPATH leads to the set's directory.
inline bool uses_gm_set(const std::filesystem::path& score) {
    const std::string text = file_text(score);
    const auto at = text.find("\n.TMBPATH ");
    return at != std::string::npos &&
           text.substr(at, text.find('\n', at + 1) - at).find("instruments/gm") != std::string::npos;
}

}  // namespace melodine::testing
