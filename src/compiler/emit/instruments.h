// Instruments: a 16-byte register set per ".TMB" file, shared by every voice
// that names it; each use writes a program change with its bank position.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "compiler/diag/diagnostics.h"

namespace melodine {

class FileService;
struct Reporter;

struct InstrumentBank {
    static constexpr int kMax = 128;
    uint16_t count = 0;
    std::array<std::array<uint8_t, 16>, kMax> register_sets{};
    std::array<std::string, kMax> names;
    std::string directory;
};

// Where instruments are looked for: SOUND's TMB directory, else the
// current one; shown at level 2.
void set_instrument_directory(InstrumentBank& bank,
                              const std::function<const char*(const char*)>& environment,
                              const std::function<std::string()>& current_directory, Reporter& report);
// Reads the register set of `path` into the next free place; false after
// its error, raised at `where`.
bool load_instrument(InstrumentBank& bank, FileService& files, Reporter& report, Where where,
                     const std::string& path);
void join_path(std::string& directory, const std::string& name);

}  // namespace melodine
