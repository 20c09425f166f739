/*
 * Lays out instrument files of 52 bytes from the voices of a bank. register_set brings a voice
 * into register order, tmb_file puts that set behind a header, and is_imported_tmb later looks for
 * the mark in that header. Writer and test share the mark's constants, so changing them makes
 * files already written go unrecognised.
 */
#include "importers/tmb_file.h"

#include <algorithm>
#include <cstring>

namespace importers {
namespace {

constexpr std::size_t kNameField = 32;
constexpr char kMark[] = "OP2";
constexpr std::size_t kMarkSize = 3;

uint8_t level_register(const Op2Operator& op) {
    // Joins the two halves of one register: key scale 0x40 and level 0x12 give 0x52.
    return static_cast<uint8_t>((op.key_scale & 0xC0) | (op.level & 0x3F));
}

}  // namespace

RegisterSet register_set(const Op2Voice& voice) {
    const Op2Operator& m = voice.modulator;
    const Op2Operator& c = voice.carrier;
    // Banks made for the OPL3 may set its stereo bits (4 and 5) of 0xC0;
    // this chip has feedback and connection only.
    const auto feedback_connection = static_cast<uint8_t>(voice.feedback_connection & 0x0F);
    return {m.characteristic,
            c.characteristic,
            level_register(m),
            level_register(c),
            m.attack_decay,
            c.attack_decay,
            m.sustain_release,
            c.sustain_release,
            m.waveform,
            c.waveform,
            feedback_connection,
            0,
            0,
            0,
            0,
            0};
}

std::vector<uint8_t> tmb_file(std::string_view name, uint8_t bank_position, const RegisterSet& set) {
    std::vector<uint8_t> bytes(kTmbFileSize, 0);
    // At most 31 characters, so that a zero from the filled vector always ends the name.
    const std::size_t n = std::min(name.size(), kNameField - 1);
    std::copy_n(name.begin(), n, bytes.begin());
    std::memcpy(bytes.data() + kNameField, kMark, kMarkSize);
    bytes[kNameField + kMarkSize] = bank_position;
    std::copy(set.begin(), set.end(), bytes.begin() + kTmbHeaderSize);
    return bytes;
}

bool is_imported_tmb(std::span<const uint8_t> bytes) {
    // The size test comes first and keeps memcmp within the bytes.
    return bytes.size() == kTmbFileSize && std::memcmp(bytes.data() + kNameField, kMark, kMarkSize) == 0;
}

}  // namespace importers
