// Instrument files (".TMB") made from a bank's voices: a 36-byte header the
// compiler skips, then the 16-byte register set it copies into the module.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "importers/op2_bank.h"

namespace importers {

// Register values in the order the player writes them: the modulator's and
// the carrier's 0x20, 0x40, 0x60, 0x80 and 0xE0, then 0xC0, then five zeros.
using RegisterSet = std::array<uint8_t, 16>;

inline constexpr std::size_t kTmbHeaderSize = 36;
inline constexpr std::size_t kTmbFileSize = kTmbHeaderSize + 16;

RegisterSet register_set(const Op2Voice& voice);

// The file: the header holds the instrument's name, NUL-padded to 32 bytes
// (cut to 31 characters), then "OP2" and the instrument's position in its
// bank. That mark tells a later import its own files from the user's.
std::vector<uint8_t> tmb_file(std::string_view name, uint8_t bank_position, const RegisterSet& set);

// Whether the bytes are a file that tmb_file wrote.
bool is_imported_tmb(std::span<const uint8_t> bytes);

}  // namespace importers
