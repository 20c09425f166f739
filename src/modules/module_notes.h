// The notes of a module in the score's own time. The module keeps only
// clock ticks, and every tempo change restarts their count from the last
// event, so the reading needs the tempo changes (in score units) that the
// score made: from the score's compiled music, or known beforehand.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "modules/module_reader.h"

namespace fm {

struct TempoSegment {
    uint64_t start = 0;  // score units (480 to a quarter) where the tempo takes effect
    int tempo = 120;     // beats a minute
};

struct ModuleNote {
    uint8_t channel = 0;  // 0 to 15
    uint8_t pitch = 0;
    uint8_t velocity = 0;
    uint64_t start = 0;   // score units
    uint64_t length = 0;  // score units
};

// `segments` begins with the opening tempo at 0. Times are read back onto
// multiples of `step` units (the finest grid the score uses); each tempo
// change must coincide with an event of the module. False with `error` set
// when the music is damaged.
bool module_notes(const OrkModule& module, const std::vector<TempoSegment>& segments, uint32_t step,
                  std::vector<ModuleNote>& notes, std::string& error);

}  // namespace fm
