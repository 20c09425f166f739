// Plays the module just written through the FM driver, until the music ends
// or a key is pressed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "compiler/play/driver_interface.h"

namespace melodine {

struct Job;

void play_module(Job& job);
// The play stage of a session that plays through the driver `detector` finds.
std::function<void(Job&)> play_through_driver(DriverDetector detector);
// The whole music block in memory: the event buffer, or read back from the
// module after a spill.
bool load_music_for_play(Job& job, const uint8_t*& music, std::size_t& size);

}  // namespace melodine
