/*
 * Reads an instrument bank from its bytes into an Op2Bank. read_op2_bank checks the mark and the
 * full size before anything else, and the helpers, which read at fixed offsets with no checks of
 * their own, rely on that. Values are taken over as stored, without a test of their range.
 */
#include "importers/op2_bank.h"

#include <cstring>

namespace importers {
namespace {

constexpr char kMagic[] = "#OPL_II#";
// Leaves out the NUL that ends the literal, which is not part of the mark.
constexpr std::size_t kMagicSize = 8;
constexpr std::size_t kInstrumentSize = 36;
constexpr std::size_t kNameSize = 32;

uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

Op2Operator read_operator(const uint8_t* p) { return {p[0], p[1], p[2], p[3], p[4], p[5]}; }

Op2Voice read_voice(const uint8_t* p) {
    Op2Voice v;
    v.modulator = read_operator(p);
    v.feedback_connection = p[6];
    v.carrier = read_operator(p + 7);
    // Goes through uint16_t to get its sign: F4 FF is 0xFFF4, or -12.
    v.note_offset = static_cast<int16_t>(u16(p + 14));
    return v;
}

// The name up to its first NUL; a name that fills its field has none.
std::string read_name(const uint8_t* p) {
    std::size_t n = 0;
    while (n < kNameSize && p[n] != 0) ++n;
    return {reinterpret_cast<const char*>(p), n};
}

}  // namespace

bool read_op2_bank(std::span<const uint8_t> bytes, Op2Bank& bank, std::string& error) {
    // The size is tested first, so that memcmp has eight bytes to read.
    if (bytes.size() < kMagicSize || std::memcmp(bytes.data(), kMagic, kMagicSize) != 0) {
        error = "not an #OPL_II# instrument bank (it does not begin with \"#OPL_II#\")";
        return false;
    }
    if (bytes.size() < kOp2FileSize) {
        error = "the bank is cut short: " + std::to_string(bytes.size()) +
                " bytes, where 175 instruments and " + "their names take " + std::to_string(kOp2FileSize);
        return false;
    }
    const uint8_t* instruments = bytes.data() + kMagicSize;
    const uint8_t* names = instruments + kOp2InstrumentCount * kInstrumentSize;
    // Replaces whatever the bank held; after a failure above it is still untouched.
    bank.instruments.assign(kOp2InstrumentCount, {});
    for (std::size_t i = 0; i < kOp2InstrumentCount; ++i) {
        const uint8_t* p = instruments + i * kInstrumentSize;
        Op2Instrument& ins = bank.instruments[i];
        ins.flags = u16(p);
        ins.fine_tune = p[2];
        ins.fixed_note = p[3];
        ins.voices = {read_voice(p + 4), read_voice(p + 20)};
        ins.name = read_name(names + i * kNameSize);
    }
    return true;
}

}  // namespace importers
