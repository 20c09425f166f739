// A small #OPL_II# bank made byte by byte: every instrument silent and
// nameless but two, whose bytes the tests know by heart.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace melodine::testing {

inline constexpr std::size_t kOp2BankSize = 8 + 175 * 36 + 175 * 32;  // 11908
inline constexpr std::size_t kOp2NamesAt = 8 + 175 * 36;              // 6308

inline constexpr std::size_t op2_instrument_at(std::size_t i) { return 8 + i * 36; }
inline constexpr std::size_t op2_name_at(std::size_t i) { return kOp2NamesAt + i * 32; }

// Instrument 0 (program 1), "Test Piano": flags 0, fine tune 128, voice 1
//   modulator 0x20 21, 0x60 F2, 0x80 54, 0xE0 01, key scale 80, level 1A
//   feedback/connection 3D (the OPL3's stereo bits 30 set, feedback 6, additive)
//   carrier   0x20 31, 0x60 E3, 0x80 65, 0xE0 02, key scale 40, level 05
//   note offset -12 (F4 FF)
// and a second voice of AA bytes that must not be taken.
inline constexpr uint8_t kPianoInstrument[36] = {
    0x00, 0x00, 0x80, 0x00,                                      //
    0x21, 0xF2, 0x54, 0x01, 0x80, 0x1A, 0x3D,                    // modulator, feedback
    0x31, 0xE3, 0x65, 0x02, 0x40, 0x05, 0x00, 0xF4, 0xFF,        // carrier, unused, offset
    0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA,  //
    0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};

// Its register set, modulator and carrier for 0x20, 0x40 (key scale level
// and level joined: 80|1A, 40|05), 0x60, 0x80, 0xE0, then 0xC0 without the
// stereo bits, then five zeros.
inline constexpr uint8_t kPianoRegisterSet[16] = {0x21, 0x31, 0x9A, 0x45, 0xF2, 0xE3, 0x54, 0x65,
                                                  0x01, 0x02, 0x0D, 0x00, 0x00, 0x00, 0x00, 0x00};

// Instrument 130 (drum key 37), "Test Stick": fixed pitch (flag 1), note 48,
// voice 1 with 0x20 01/02, 0x60 F8/F9, 0x80 47/48, waveforms 0, levels 0/3F
// with no key scale, feedback 0, note offset 0.
inline constexpr uint8_t kStickInstrument[36] = {0x01, 0x00, 0x80, 0x30,                                //
                                                 0x01, 0xF8, 0x47, 0x00, 0x00, 0x00, 0x00,              //
                                                 0x02, 0xF9, 0x48, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x00,  //
                                                 0,    0,    0,    0,    0,    0,    0,    0,    0,
                                                 0,    0,    0,    0,    0,    0,    0};
inline constexpr uint8_t kStickRegisterSet[16] = {0x01, 0x02, 0x00, 0x3F, 0xF8, 0xF9, 0x47, 0x48,
                                                  0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

inline std::vector<uint8_t> op2_fixture_bank() {
    std::vector<uint8_t> bank(kOp2BankSize, 0);
    std::memcpy(bank.data(), "#OPL_II#", 8);
    std::memcpy(bank.data() + op2_instrument_at(0), kPianoInstrument, 36);
    std::memcpy(bank.data() + op2_instrument_at(130), kStickInstrument, 36);
    std::memcpy(bank.data() + op2_name_at(0), "Test Piano", 10);
    std::memcpy(bank.data() + op2_name_at(130), "Test Stick", 10);
    return bank;
}

inline std::string as_text(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// A .TMB the import writes: the name NUL-padded to 32 bytes, "OP2", the
// bank position, then the register set.
inline std::vector<uint8_t> imported_tmb(const std::string& name, uint8_t position,
                                         const uint8_t (&set)[16]) {
    std::vector<uint8_t> bytes(52, 0);
    std::memcpy(bytes.data(), name.data(), name.size());
    std::memcpy(bytes.data() + 32, "OP2", 3);
    bytes[35] = position;
    std::memcpy(bytes.data() + 36, set, 16);
    return bytes;
}

}  // namespace melodine::testing
