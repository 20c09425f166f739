// A music block that starts at a later tick, for playing from the middle
// of a piece: what was set before (instruments, sides, mode) still holds,
// but no note that began earlier sounds.
#pragma once

#include <cstdint>
#include <vector>

namespace web {

// The events of `music` from `tick` on, their times moved back by `tick`,
// preceded at time 0 by every earlier event that is not a note. False when
// the block is damaged before `tick`.
bool music_from_tick(const std::vector<uint8_t>& music, uint64_t tick, std::vector<uint8_t>& out);

}  // namespace web
