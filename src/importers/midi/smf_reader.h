// Reading a Standard MIDI File (format 0 or 1) from its bytes: chunks,
// variable-length delta times, running status, system exclusive and meta
// events. A damaged file gives one sentence saying what is wrong and where,
// never a crash or a read past the end.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "importers/midi/midi_song.h"

namespace midi_import {

// False with `error` set (no file name, no final full stop) when the bytes
// are not a usable format 0 or 1 file.
bool read_smf(std::span<const uint8_t> bytes, MidiSong& song, std::string& error);

}  // namespace midi_import
