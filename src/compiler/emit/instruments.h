// Instruments: a 16-byte register set per ".TMB" file, shared by every voice
// that names it; each use writes a program change with its bank position.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace melodine {

struct Job;

struct InstrumentBank {
    static constexpr int kMax = 128;
    uint16_t count = 0;
    std::array<std::array<uint8_t, 16>, kMax> register_sets{};
    std::array<std::string, kMax> names;
    std::string directory;
};

void set_instrument_directory(Job& job);
void select_instrument(Job& job, const char* value);
int find_instrument(Job& job, const std::string& name);
bool load_instrument(Job& job, const std::string& path);
void join_path(std::string& directory, const std::string& name);

}  // namespace melodine
