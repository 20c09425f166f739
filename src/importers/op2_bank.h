// Reading a two-operator FM bank of the "#OPL_II#" kind, as the General MIDI
// sets of DOS games carried it. The file, as its bytes show (numbers
// little-endian):
//
//   offset  size
//   0       8        "#OPL_II#"
//   8       175×36   the instruments: 128 General MIDI programs, then the
//                    drums of keys 35 to 81
//   6308    175×32   their names, NUL-padded
//
// An instrument is 4 bytes and two voices of 16 bytes:
//
//   0   2  flags: bit 0 the pitch is fixed (a drum), bit 2 both voices sound
//   2   1  fine tune of the second voice (128 = none)
//   3   1  the fixed note, when bit 0 of the flags is set
//   4  16  voice 1
//   20 16  voice 2
//
// A voice holds the chip's register values, modulator then carrier:
//
//   0  the 0x20 register    (tremolo, vibrato, sustain, key scale rate, multiple)
//   1  the 0x60 register    (attack, decay)
//   2  the 0x80 register    (sustain level, release)
//   3  the 0xE0 register    (waveform)
//   4  key scale level, in the 0x40 register's top two bits
//   5  total level, the 0x40 register's low six bits
//   6  the 0xC0 register    (feedback, connection)
//   7-12  the carrier's six bytes in the same order
//   13 unused
//   14 2  note offset, signed, in semitones (mostly -12 or 0)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace importers {

inline constexpr std::size_t kOp2InstrumentCount = 175;
inline constexpr std::size_t kOp2MelodicCount = 128;  // General MIDI programs 1 to 128
inline constexpr int kOp2FirstDrumKey = 35;           // instrument 128 is drum key 35
inline constexpr int kOp2LastDrumKey = 81;
inline constexpr std::size_t kOp2FileSize = 8 + kOp2InstrumentCount * (36 + 32);

struct Op2Operator {
    uint8_t characteristic = 0;   // 0x20
    uint8_t attack_decay = 0;     // 0x60
    uint8_t sustain_release = 0;  // 0x80
    uint8_t waveform = 0;         // 0xE0
    uint8_t key_scale = 0;        // 0x40, top two bits
    uint8_t level = 0;            // 0x40, low six bits
};

struct Op2Voice {
    Op2Operator modulator, carrier;
    uint8_t feedback_connection = 0;  // 0xC0
    int16_t note_offset = 0;
};

struct Op2Instrument {
    uint16_t flags = 0;
    uint8_t fine_tune = 128;
    uint8_t fixed_note = 0;
    std::array<Op2Voice, 2> voices{};
    std::string name;

    bool fixed_pitch() const { return (flags & 0x0001) != 0; }
    bool double_voice() const { return (flags & 0x0004) != 0; }
};

struct Op2Bank {
    std::vector<Op2Instrument> instruments;  // kOp2InstrumentCount of them
};

// Reads a whole bank file. On failure returns false and leaves a sentence in
// `error` (without the file's name, which the caller knows). Bytes beyond
// the names are ignored.
bool read_op2_bank(std::span<const uint8_t> bytes, Op2Bank& bank, std::string& error);

}  // namespace importers
