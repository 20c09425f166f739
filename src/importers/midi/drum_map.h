// General MIDI drum keys on the FM chip's five percussion sounds: each key
// goes to the sound nearest to it, and keeps its own instrument file.
#pragma once

#include <cstdint>

namespace midi_import {

enum class Drum : uint8_t { bass, snare, tom, cymbal, hihat };
inline constexpr int kDrumCount = 5;
// Percussion mode plays the sounds on output channels 12 to 16, in the
// order of Drum; counted from 0 here.
inline constexpr int kFirstDrumChannel = 11;

Drum drum_for_key(int key);
// The key whose instrument plays a key outside the General MIDI range
// (35 to 81): the usual key of its sound.
int instrument_key(int key);

const char* drum_name(Drum d);

}  // namespace midi_import
