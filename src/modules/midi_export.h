// A module as a Standard MIDI File, format 1: a first track with the texts,
// the tempo, the markers and the mode changes, then one track per channel
// that carries events. One MIDI tick is one module tick.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "modules/module_reader.h"

namespace fm {

// Division (ticks per quarter) and tempo (microseconds per quarter) under
// which a tick lasts exactly 1 / ticks_per_second seconds: tempo / division
// == 1,000,000 / ticks_per_second. In order of preference:
//  1. the header's ticks per quarter with the tempo that makes it exact, when
//     that is a whole number: a quarter stays the header's quarter, and the
//     tempo is 60,000,000 / the header's tempo whenever that is exact too;
//  2. ticks_per_second and 1,000,000;
//  3. the smallest exact pair, for rates above the largest division.
// False when none fits a MIDI file (division up to 0x7FFF, tempo up to
// 0xFFFFFF).
struct MidiTiming {
    uint16_t division = 0;
    uint32_t tempo = 0;
};
bool midi_timing(uint16_t ticks_per_quarter, uint16_t ticks_per_second, MidiTiming& timing);

// Controller 106's two sides as one pan position: left only 0, right only
// 127, both (or neither) 64.
uint8_t pan_position(bool left, bool right);

struct MidiFile {
    std::vector<uint8_t> bytes;
    std::vector<std::string> warnings;  // what could not be carried over exactly
};
// False with `error` set when the music is damaged or cannot be timed.
bool export_midi(const OrkModule& module, MidiFile& midi, std::string& error);

}  // namespace fm
