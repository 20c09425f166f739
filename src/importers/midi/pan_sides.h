// The file's pan as the FM chip's sides: a voice plays on the left, the
// right or both, and changes side only where the new side holds for a bar.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "importers/midi/arrangement.h"

namespace midi_import {

// Controller 10 in its lower third (at or under kLeftPan) plays on the
// left only, in its upper third (at or over kRightPan) on the right only:
// there the far side is 5 dB down or more. Between them, on both.
inline constexpr int kLeftPan = 42;
inline constexpr int kRightPan = 86;
// A side that lasts less than this (units: a 4/4 bar) takes the side
// around it.
inline constexpr uint32_t kSteadySide = 1920;

char side_of_pan(int pan);  // 'L', 'R' or 'B'

// Marks the notes before which a voice switches its channel's side
// (PlacedNote::side); gives the number of switches.
std::size_t choose_sides(std::vector<VoicePlan>& voices);

}  // namespace midi_import
