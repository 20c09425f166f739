// A Standard MIDI File turned into a score: read, put on a grid, spread over
// voices, spelled in its key and written out, with a report of what could
// not be kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "importers/midi/drum_map.h"
#include "importers/midi/pitch_spelling.h"
#include "importers/midi/quantiser.h"

namespace midi_import {

// The longest song imported unless asked for more: over four hours at 200
// beats a minute. A few bytes of MIDI can say a song lasts for days; its
// score would take minutes to write and megabytes to hold.
inline constexpr uint64_t kDefaultMaxQuarters = 50000;

struct ImportOptions {
    std::string fallback_title;                   // when the file names no track
    uint64_t max_quarters = kDefaultMaxQuarters;  // the song's length, in quarter notes
};

struct ImportReport {
    std::size_t notes_in = 0;
    std::size_t notes_out = 0;
    std::size_t merged = 0;             // doublings written once
    std::size_t dropped_polyphony = 0;  // chords wider than the voices allow
    std::size_t moved_octaves = 0;      // pitches outside the key's octaves, moved into them
    std::size_t cut_short = 0;          // held notes ended early (still kept)
    std::size_t flams = 0;              // drum hits of one sound merged into one
    std::size_t side_switches = 0;      // [X=] written for the file's pan
    std::vector<uint32_t> dropped_at;   // units: the start of each note dropped for polyphony
    std::vector<std::string> losses;    // what the score cannot carry, kind by kind
    double largest_shift = 0;           // units an onset moved
    Grid grid;
    Key key;
    bool key_estimated = false;
    bool percussion = false;
    std::size_t voices = 0;
    uint32_t origin = 0;  // units of leading silence left out
    std::vector<std::string> notes;
};

// An onset of the file on the score's grid and in its time: what a
// compiled score should sound.
struct ReferenceNote {
    uint32_t start = 0;
    uint8_t key = 0;
    bool drum = false;
};

struct TempoMark {
    uint32_t start = 0;  // units
    int tempo = 120;     // beats a minute
};

struct ImportResult {
    std::string score;
    ImportReport report;
    std::vector<ReferenceNote> reference;  // one per note of the file
    std::vector<TempoMark> tempos;         // the opening tempo at 0, then each tempo switch
};

// False with `error` set (without the file's name) when the bytes are no
// usable MIDI file.
bool import_midi(std::span<const uint8_t> bytes, const ImportOptions& options, ImportResult& result,
                 std::string& error);

// The report as lines for standard error, each beginning with `name`.
std::string format_report(const std::string& name, const ImportReport& report);

}  // namespace midi_import
