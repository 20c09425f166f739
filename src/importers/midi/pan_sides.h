// The file's pan as the FM chip's sides: a voice plays on the left, the
// right or both, and changes side only where the new side holds for a bar.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "importers/midi/arrangement.h"

namespace midi_import {

// Controller 10 at or under kLeftPan plays on the left only, at or over
// kRightPan on the right only (the far side at least 8 dB down), between
// them on both.
inline constexpr int kLeftPan = 32;
inline constexpr int kRightPan = 96;
// A side that lasts less than this (units: a 4/4 bar) takes the side
// around it.
inline constexpr uint32_t kSteadySide = 1920;

char side_of_pan(int pan);  // 'L', 'R' or 'B'

// Marks the notes before which a voice switches its channel's side
// (PlacedNote::side); gives the number of switches.
std::size_t choose_sides(std::vector<VoicePlan>& voices);

}  // namespace midi_import
