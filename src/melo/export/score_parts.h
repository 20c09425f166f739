// What the exports agree on about a score's voices: which notes are drums
// and which General MIDI drum they are, the key signature of a key, and a
// voice's name. `melo midi`, the roll, MusicXML and ABC all ask here.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "compiler/compile.h"

namespace melo {

// The General MIDI drum of a rhythm channel in percussion mode (module
// channels 12 to 16, counted from 1): bass drum, snare, tom, cymbal, hi-hat.
int drum_note(int module_channel);
// When percussion mode is on, taken once from a score's changes so that
// each of its notes is looked up by halving the mode switches.
class PercussionTimes {
public:
    explicit PercussionTimes(const melodine::ScoreMusic& music);
    // Whether percussion mode is on at `time` (units): the latest mode
    // switch of any voice at or before it.
    bool on_at(uint64_t time) const;
    // The General MIDI drum `note` plays, or -1 when it is a pitched note.
    int drum_of(const melodine::ScoreNote& note) const;

private:
    std::vector<std::pair<uint64_t, bool>> switches_;  // time, on: in the changes' order
};
// The key signature's count of sharps (positive) or flats for a key
// `offset` semitones above A, spelt as `text` ("#C" prefers sharps).
int key_sharps(int offset, const std::string& text);
// "FLUTE" for an instrument written "sub/flute.tmb".
std::string instrument_name(const std::string& written);
// "M1 FLUTE" for voice 0 with instrument "sub/flute.tmb".
std::string voice_track_name(int voice, const std::string& instrument);

}  // namespace melo
