// The channel events of all tracks in one timeline, turned into notes: each
// note-on paired with its release, given its channel's program, loudness
// and pan, held on by the sustain pedal; the bends, pan moves and other
// controllers counted for the report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "importers/midi/midi_song.h"

namespace midi_import {

// A channel event of any track.
struct RawEvent {
    uint32_t tick = 0;
    int order = 0;             // 0 controls, 1 notes: a program change at a note's tick applies to it
    std::size_t sequence = 0;  // file order
    uint8_t status = 0;
    uint8_t data1 = 0;
    uint8_t data2 = 0;
};

// Fills song.notes (by onset, then channel, then key) and song.performance.
void pair_notes(std::vector<RawEvent>& events, MidiSong& song);

}  // namespace midi_import
