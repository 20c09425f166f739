// Plays the module just written through the FM driver, until the music ends
// or a key is pressed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "compiler/play/driver_interface.h"
#include "platform/memory.h"

namespace melodine {

struct ModuleToPlay;

void play_module(const ModuleToPlay& request, const DriverDetector& detector);
// The play stage of a session that plays through the driver `detector` finds.
std::function<void(const ModuleToPlay&)> play_through_driver(DriverDetector detector);
// The whole music block in memory: the event buffer, or read back from the
// module after a spill into `block`.
bool load_music_for_play(const ModuleToPlay& request, MemBlock& block, const uint8_t*& music,
                         std::size_t& size);

}  // namespace melodine
