// A Standard MIDI File straight from the score's music, for a DAW: format
// 1 at 480 ticks a quarter (one tick per score unit), a first track with
// the tempo, time and key signatures and markers, then one track per voice.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "compiler/compile.h"

namespace melo {

inline constexpr uint16_t kMidiDivision = 480;
inline constexpr uint8_t kDrumChannel = 9;  // channel 10 as musicians count

// The General MIDI drum of a rhythm channel in percussion mode (module
// channels 12 to 16, counted from 1): bass drum, snare, tom, cymbal, hi-hat.
int drum_note(int module_channel);
// Whether percussion mode is on at `time` (units): the latest mode switch
// of any voice at or before it.
bool percussion_at(const melodine::ScoreMusic& music, uint64_t time);
// The key signature's count of sharps (positive) or flats for a key
// `offset` semitones above A, spelt as `text` ("#C" prefers sharps).
int key_sharps(int offset, const std::string& text);
// "M1 FLUTE" for voice 0 with instrument "sub/flute.tmb".
std::string voice_track_name(int voice, const std::string& instrument);

std::vector<uint8_t> score_midi(const melodine::ScoreMusic& music);

}  // namespace melo
