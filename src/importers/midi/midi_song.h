// A Standard MIDI File as the importer needs it: the notes paired up, with
// the program and loudness each was struck with, and the file's timing and
// texts. Times are ticks of the file's division.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace midi_import {

inline constexpr int kDrumChannel = 9;  // channel 10 as people count

struct MidiNote {
    uint32_t on = 0;   // ticks
    uint32_t off = 0;  // ticks, after `on`
    uint8_t channel = 0;
    uint8_t key = 0;
    uint8_t velocity = 0;  // as struck
    uint8_t level = 0;     // the velocity scaled by the channel's volume and expression, 1..127
    uint8_t program = 0;   // the channel's program at the onset, 0..127
};

struct TempoChange {
    uint32_t tick = 0;
    uint32_t usec_per_quarter = 500000;
};

struct MeterChange {
    uint32_t tick = 0;
    int numerator = 4;
    int denominator = 4;
};

struct KeyChange {
    uint32_t tick = 0;
    int sharps = 0;  // -7 (seven flats) to 7
    bool minor = false;
};

struct MidiSong {
    int format = 0;
    uint32_t division = 96;       // ticks per quarter
    std::vector<MidiNote> notes;  // by onset, then channel, then key
    std::vector<TempoChange> tempos;
    std::vector<MeterChange> meters;
    std::vector<KeyChange> keys;
    std::vector<std::string> track_names;  // in track order, empty ones left out
    std::vector<std::string> texts;        // text, copyright and lyric-free text events, in file order
    std::string copyright;
    uint32_t end_tick = 0;       // the latest end of track
    uint32_t notes_unended = 0;  // notes still on at their track's end, ended there
};

}  // namespace midi_import
