// Hints: the mistakes the compiler takes silently, found in the score's
// text and the compile's records, each with the place where the music is
// lost and how to write what was meant.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/compile.h"

namespace melo {

struct Hint {
    uint32_t line = 0;    // the line of the file, counted from 1
    uint32_t column = 0;  // 1-based, in the file's line; 0 for the whole line
    std::string text;     // one sentence, without a final newline
};

std::vector<Hint> find_hints(std::string_view score, const melodine::CompileResult& result);

}  // namespace melo
