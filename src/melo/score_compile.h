// A score file read and compiled in memory as melodine would compile it
// from the current directory: the same SOUND rule, the same instrument
// files, nothing written.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "compiler/compile.h"

namespace melo {

struct CompiledScore {
    std::string path;                           // as given
    std::vector<std::string> instrument_files;  // the files read, for watching
    melodine::CompileResult result;             // its places hold the score's one copy
};

// What a command reads of the compile: the music's notes only what plays
// or draws the music needs, the module's bytes only what writes or plays it.
struct CompileNeeds {
    bool notes = true;
    bool module = true;
    bool bars = true;  // every voice's bars (else the grid alone)
    // Set: the module's bytes go there as they are handed on, not to the result.
    std::function<void(std::span<const uint8_t> piece)> module_sink = {};
    // With module_sink: the spill file's directory, and the taker of that
    // file whole when it became the module (melodine::CompileOptions).
    std::string spill_directory = {};
    std::function<bool(int descriptor)> module_file = {};
};

// False when the score cannot be read (`error` says why, naming it).
bool compile_score_file(const std::string& path, CompiledScore& score, std::string& error,
                        const CompileNeeds& needs = {});

}  // namespace melo
