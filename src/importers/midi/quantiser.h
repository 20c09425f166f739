// Choosing the grid a piece needs and putting its notes on it. The score
// counts 480 units to a quarter; the grid is a straight step and a triplet
// step, and a time goes to the nearer point of either.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "importers/midi/midi_song.h"

namespace midi_import {

inline constexpr uint32_t kQuarter = 480;

struct Grid {
    uint32_t straight = 120;  // units: 120 a sixteenth, 60 a thirty-second
    uint32_t triplet = 160;   // units, 0 for none: 160 an eighth triplet, 80 a sixteenth triplet
    std::string name() const;
};

// A note on the grid, in units from the start of the file.
struct GridNote {
    uint32_t start = 0;
    uint32_t end = 0;        // after start
    std::size_t source = 0;  // index in MidiSong::notes
};

struct Quantised {
    Grid grid;
    std::vector<GridNote> notes;  // one per MidiSong note, in the same order
    double largest_shift = 0;     // units an onset moved, at most
    uint32_t end = 0;             // units: the latest note end
};

// File ticks as units, unrounded.
double ticks_to_units(uint32_t tick, uint32_t division);

// The coarsest grid on which nearly every onset already lies (sixteenths
// with eighth triplets, else thirty-seconds with sixteenth triplets), with
// the triplets left out when no onset needs them.
Grid choose_grid(const MidiSong& song);

uint32_t snap(double units, const Grid& grid);

Quantised quantise(const MidiSong& song);

}  // namespace midi_import
