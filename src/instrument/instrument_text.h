// The text form of an instrument file: one field a line, `key = value`,
// under the names of instrument_fields.h, with comments after '#' (or ';').
//
//   name = "Piano"
//   feedback = 3                  # 0 to 7
//   connection = fm               # fm or additive
//   modulator.multiple = 1        # 0 to 15
//   ...
//   carrier.tremolo = no          # no or yes
//
// Bytes the fields do not name are kept in lines of their own, written
// only when they are not zero, so that file -> text -> file gives the same
// bytes: `header = 32: 4F 50 32` (the header's bytes after the name, from
// that offset), `spare = 10:30` (register-set bits no field holds, by byte),
// `tail = ..` (bytes after the register set).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "instrument/instrument_file.h"

namespace instrument {

std::string instrument_text(const InstrumentFile& file);

struct TextError {
    uint32_t line = 0;  // counted from 1; 0 for the text as a whole (a missing field)
    std::string message;
};

// Every error found, in line order; `file` is the instrument only when
// there are none. Every field must be given, each once.
std::vector<TextError> parse_instrument_text(std::string_view text, InstrumentFile& file);

// One `key=value` of `melo instrument set`: a field, or the name. False
// with `error` (naming the field and its range) when it cannot be applied.
bool apply_assignment(InstrumentFile& file, std::string_view key, std::string_view value, std::string& error);

// The name as the text form writes it, quoted: printable ASCII as it is,
// '"' and '\' escaped, any other byte as \xNN.
std::string quoted_name(std::string_view name);

}  // namespace instrument
