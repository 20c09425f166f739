// A Standard MIDI File straight from the score's music, for a DAW: format
// 1 at 480 ticks a quarter (one tick per score unit), a first track with
// the tempo, time and key signatures and markers, then one track per voice.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "compiler/compile.h"
#include "melo/export/score_parts.h"

namespace melo {

inline constexpr uint16_t kMidiDivision = 480;
inline constexpr uint8_t kDrumChannel = 9;  // channel 10 as musicians count

std::vector<uint8_t> score_midi(const melodine::ScoreMusic& music);

}  // namespace melo
