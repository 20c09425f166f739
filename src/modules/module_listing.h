// What the module tools show of a module: its contents read as far as they
// are sound, names for notes, controllers and register-set fields, and the
// listing of orkdump as text or JSON.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "modules/module_reader.h"

#include "format/ork_format.h"

namespace fm {

// A module read for showing: the header always, the rest only as far as
// the file is sound.
struct ModuleContents {
    OrkModule module;              // header fields always; texts, instruments, music when `structure_sound`
    bool structure_sound = false;  // texts, instruments and music offsets are all usable
    std::vector<Event> events;     // up to the damage; payload pointers are cleared
    uint64_t end_tick = 0;         // tick of the end of track, or of the last event read
    std::string damage;            // empty when the whole module is sound
};

// False (with `error` set) when the bytes are not a module at all: shorter
// than a header, or without the magic. A damaged module is still true.
// Without `keep_events` the music is not walked: no events, and only the
// damage of the structure.
bool read_module_contents(const std::vector<uint8_t>& file, ModuleContents& contents, std::string& error,
                          bool keep_events = true);

// Reads a whole module file as read_module_file does; false with `error`
// "PATH: cannot open: reason" and the like.
bool read_file_bytes(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);

// "C4" for 60, "C#4" for 61, "C-1" for 0.
std::string note_name(int note);

// Channel controllers the compiler writes.
constexpr uint8_t kMarkerController = ork::kMarkerController;
constexpr uint8_t kModeController = ork::kModeController;
constexpr uint8_t kSidesController = ork::kSidesController;

// Controller 106 carries one side per event: bit 6 picks the left side,
// bit 5 turns that side on.
struct SideSetting {
    bool left = false;  // otherwise the right side
    bool on = false;
};
SideSetting side_setting(uint8_t value);

// A note-on of velocity 0 ends a note, as a note-off does.
bool ends_note(const Event& e);
bool starts_note(const Event& e);

// One operator's fields from the register set: byte `half` (0 modulator,
// 1 carrier) of each register pair 0x20, 0x40, 0x60, 0x80, 0xE0.
struct OperatorFields {
    bool tremolo, vibrato, sustained, key_scale_rate;
    int multiplier, key_scale_level, total_level, attack, decay, sustain, release, waveform;
};
struct RegisterSetFields {
    OperatorFields modulator, carrier;
    int feedback;
    int connection;  // 0 frequency modulation, 1 additive
};
RegisterSetFields decode_register_set(const RegisterSet& set);

struct ListingOptions {
    bool events_only = false;
    bool json = false;
};

// Takes the listing piece by piece; false stops it (a failed write).
using ListingSink = std::function<bool(const std::string&)>;

// The listing of orkdump for contents read by read_module_contents. Damage
// ends the listing with one line (text) or the "error" member (JSON). The
// music is walked as the listing goes, so the listing of a long module is
// never held whole, nor are its events. False when the sink stopped it;
// `damage` is the module's damage, empty when it is sound.
bool write_module_listing(const ModuleContents& contents, const ListingOptions& options,
                          const ListingSink& sink, std::string& damage);
// The same listing as one string.
std::string module_listing(const ModuleContents& contents, const ListingOptions& options);

// Text bytes as a JSON string literal: quotes, backslash and controls
// escaped, bytes from 0x80 up as \u00XX of the byte.
std::string json_string(const std::string& bytes);

}  // namespace fm
