// Loudness by phrase: a voice's velocity follows the middle of the notes
// around each note, in a few levels, and changes only where that moves by
// more than most of a level, so that a steady part keeps one `[VEL=]`.
#pragma once

#include <vector>

#include "importers/midi/arrangement.h"

namespace midi_import {

inline constexpr int kVelocityStep = 16;        // written levels: 16, 32, ... 112, and 127
inline constexpr int kVelocityHysteresis = 12;  // a change smaller than this is noise
inline constexpr int kPhraseNotes = 9;          // the notes whose middle level counts

int velocity_level(int level);  // the written level nearest to `level`

// Sets PlacedNote::velocity on every note of every voice.
void choose_velocities(std::vector<VoicePlan>& voices);

}  // namespace midi_import
