// One compiled module made ready for the driver from a given tick, and
// handed to it: instruments, clock, music.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "player/driver.h"
#include "modules/module_reader.h"

namespace melo {

struct Performance {
    fm::OrkModule module;
    std::vector<uint8_t> music;  // the block the driver reads; kept while it plays
    uint64_t from_tick = 0;
    uint32_t divisor = 12428;
};

bool prepare_performance(const std::vector<uint8_t>& module_bytes, uint64_t from_tick, Performance& p,
                         std::string& error);
// Stops whatever plays (with the driver's short fade) and starts `p`.
void start_performance(fm::Driver& driver, const Performance& p);
// The tick the music has reached, counted in the whole module.
uint64_t ticks_heard(const fm::Driver& driver, const Performance& p);

}  // namespace melo
