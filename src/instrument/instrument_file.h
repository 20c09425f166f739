// An instrument file (".TMB") as a whole: the 36-byte header, which holds
// the instrument's name and which the compiler skips, the 16-byte register
// set it copies into the module, and whatever follows, which nothing reads
// but which is kept.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "instrument/instrument_fields.h"

namespace instrument {

inline constexpr std::size_t kHeaderSize = 36;
inline constexpr std::size_t kFileSize = kHeaderSize + 16;

struct InstrumentFile {
    std::array<uint8_t, kHeaderSize> header{};
    RegisterSet set{};
    std::vector<uint8_t> tail;
};

// False (with a sentence in `error`) for fewer than 52 bytes, which the
// compiler cannot load either.
bool read_instrument_file(std::span<const uint8_t> bytes, InstrumentFile& file, std::string& error);
std::vector<uint8_t> file_bytes(const InstrumentFile& file);

// The name: the header's bytes up to the first zero (all 36 without one).
std::string header_name(const InstrumentFile& file);
// Where the header's bytes after the name begin: past the name's zero.
std::size_t name_end(const InstrumentFile& file);
// The first header byte after the name that is not zero (kHeaderSize when
// there is none): the bytes another program keeps there, such as a bank
// import's mark.
std::size_t kept_bytes_start(const InstrumentFile& file);
// Replaces the name, keeping the bytes that follow it. False (with `error`)
// when the new name and its zero do not fit before them.
bool set_header_name(InstrumentFile& file, std::string_view name, std::string& error);

}  // namespace instrument
