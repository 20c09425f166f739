// A Standard MIDI File as the importer needs it: the notes paired up, with
// the program and loudness each was struck with, and the file's timing and
// texts. Times are ticks of the file's division.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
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
    uint8_t pan = 64;      // the channel's pan (controller 10) at the onset
};

// A pitch bend from the centre and back: its widest reach and how long it
// stayed more than a semitone away.
struct Bend {
    uint32_t tick = 0;  // where it left the centre
    uint8_t channel = 0;
    double semitones = 0;     // the widest reach, signed
    uint32_t held_ticks = 0;  // ticks more than a semitone from the centre
};

// What the file does beyond its notes, counted as read: the import carries
// some of it (the pedal as longer notes, the pan as sides) and reports the
// rest.
struct PerformanceEvents {
    std::size_t bend_messages = 0;
    std::vector<Bend> bends;  // every bend that left the centre
    std::size_t pedal_presses = 0;
    std::size_t pedal_notes = 0;    // notes held on by the pedal past their release
    std::size_t pan_moves = 0;      // controller 10 messages that changed a channel's pan
    std::size_t drum_programs = 0;  // program changes on channel 10
    std::size_t restruck = 0;       // notes struck again while sounding: ended there, the later one holds on
    std::map<int, std::size_t> controllers;  // other controller numbers, by number
    std::size_t aftertouch = 0;              // key and channel pressure
    std::size_t system_exclusive = 0;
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
    PerformanceEvents performance;
};

}  // namespace midi_import
