// Spreading the notes over the score's monophonic voices within what the
// FM chip can sound: doublings merged, held notes cut short and, only when a
// chord is wider than what is left, the quietest notes dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "importers/midi/drum_map.h"

namespace midi_import {

inline constexpr int kMaxVoices = 16;
inline constexpr int kMelodyPool = 9;      // notes at once in melody mode
inline constexpr int kPercussionPool = 6;  // ... beside the five drums in percussion mode

struct PlacedNote {
    uint32_t start = 0;  // units from the score's start
    uint32_t end = 0;
    uint8_t key = 0;  // MIDI key: the pitch, or for drums the drum key
    uint8_t level = 64;
    uint8_t program = 0;
    uint8_t channel = 0;   // MIDI channel, then the output channel
    uint8_t pan = 64;      // the MIDI channel's pan at the onset
    char side = 0;         // 'L', 'R' or 'B': the voice switches its channel's side before this note
    uint8_t velocity = 0;  // as written: the voice's loudness over its phrase
    std::size_t source = 0;
    bool percussive = false;  // from MIDI channel 10: `key` is a drum key
    bool drum() const { return percussive; }
};

struct VoicePlan {
    int channel = 0;  // output channel, 0 to 15
    bool drum = false;
    Drum drum_kind = Drum::bass;
    uint8_t midi_channel = 0;
    std::vector<PlacedNote> notes;  // by start, never overlapping
};

struct Arrangement {
    bool percussion = false;
    std::vector<VoicePlan> voices;  // M1 first
    std::size_t kept = 0;
    std::size_t merged = 0;             // doublings: the same pitch (or drum) at the same moment
    std::size_t dropped_polyphony = 0;  // chords wider than the voices or the chip allow
    std::size_t cut_short = 0;          // held notes ended early to free a voice (still kept)
    std::size_t flams = 0;              // drum hits of one sound at nearly one moment, merged
    std::vector<uint32_t> dropped_at;   // the start of each note dropped for the notes-at-once limit
    std::vector<std::string> notes;
};

// With drums, percussion mode puts them on the five percussion sounds;
// melody mode plays them as melodic voices of their drum instruments, as
// the General MIDI bank's own players do. Both are tried, and percussion
// mode is taken unless melody mode keeps more than 1 % more of the notes.
Arrangement arrange(const std::vector<PlacedNote>& notes);

}  // namespace midi_import
