// The score's bars and global switches: the file's time signatures (as
// the compiler knows them, or bar for bar), its tempo changes moved to the
// nearest bar start, folded where they move less than a beat a minute and
// held to the compiler's range, and the pickup bar before the first full
// bar.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "importers/midi/midi_song.h"
#include "importers/midi/quantiser.h"

namespace midi_import {

struct Meter {
    int numerator = 4;
    int denominator = 4;
    uint32_t length() const {
        return 1920u * static_cast<uint32_t>(numerator) / static_cast<uint32_t>(denominator);
    }
    bool operator==(const Meter&) const = default;
};

// Whether the compiler takes the time signature, and the one of the same
// bar length it takes in its place (2/2 as 4/4, 12/16 as 3/4); the others
// (5/4, 6/4, 7/8...) keep their own bars, each written with '%'.
bool meter_supported(const Meter& m);
Meter written_meter(const Meter& m);

struct Bar {
    uint32_t start = 0;  // units from the score's start
    uint32_t end = 0;
    uint32_t nominal = 0;  // file units: where the bar would start if it were whole
    uint32_t phase = 0;    // units of the bar before `start`: a pickup's beats count from its nominal start
    Meter meter;           // as the compiler takes it, or the file's own when it takes none
    bool partial = false;  // shorter than its meter: written with '%'
    bool unchecked() const { return partial || !meter_supported(meter); }
    int tempo = 0;  // a tempo switch at the bar's start, or 0
};

struct Timeline {
    uint32_t origin = 0;             // units of the file before the score's start (leading silence)
    std::vector<Bar> bars;           // in the score's own time (file units - origin)
    int opening_tempo = 120;         // beats a minute
    std::vector<std::string> notes;  // what could not be carried over exactly
};

// `end` in file units: where the music ends.
Timeline build_timeline(const MidiSong& song, const Grid& grid, uint32_t first_onset, uint32_t end);

}  // namespace midi_import
