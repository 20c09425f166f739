// A module's music started at a later tick, the one way every player
// starts in the middle of a piece: the program changes and controllers met
// before it are replayed at once (every voice's instrument, mode and side
// as there), the notes that sound across it start there, and the rest
// follows at its own times.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fm {

// False with `error` set when the block is damaged.
bool music_from(const std::vector<uint8_t>& music, uint64_t from_tick, std::vector<uint8_t>& out,
                std::string& error);

}  // namespace fm
