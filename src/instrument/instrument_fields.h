// The fields of an instrument's 16-byte register set, under the names
// musicians use, with their ranges and the bits that hold them: the one
// table that the text form, `melo instrument set`, the language server's
// hover and the page's instrument editor all read.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace instrument {

// The register values in the order the player writes them: the modulator's
// and the carrier's 0x20, 0x40, 0x60, 0x80 and 0xE0, then 0xC0, then five
// bytes no register takes.
using RegisterSet = std::array<uint8_t, 16>;

enum class Operator : uint8_t { none, modulator, carrier };

// How a value is written: a number in its range, yes or no, or one of
// named choices (the names stand for 0, 1, 2, ...).
enum class Kind : uint8_t { number, flag, choice };

struct Field {
    std::string_view key;  // "carrier.attack", "feedback"
    Operator op = Operator::none;
    std::string_view name;  // "attack"
    uint8_t byte = 0;       // where it lives in the register set
    uint8_t shift = 0;
    uint8_t bits = 1;
    Kind kind = Kind::number;
    std::span<const std::string_view> choices;  // for a choice
    std::string_view meaning;                   // one line, for tooltips and hovers
    std::string_view hint;                      // a few words after the range in the text form

    int low() const { return 0; }
    int high() const { return (1 << bits) - 1; }
};

// Every field in the order the text form lists them: feedback and
// connection, then the modulator's twelve, then the carrier's.
std::span<const Field> fields();
const Field* find_field(std::string_view key);

int field_value(const RegisterSet& set, const Field& field);
// `value` must be in the field's range.
void set_field(RegisterSet& set, const Field& field, int value);

// The value as the text form writes it: "12", "yes", "half-sine".
std::string value_text(const Field& field, int value);
// The value from its text; for a number, also when it is out of range
// (the caller says so with the range). Nothing when it is no value of
// the field's kind.
std::optional<int> parse_value(const Field& field, std::string_view text);
// "0 to 15", "yes or no", "sine, half-sine, abs-sine or quarter-sine".
std::string range_text(const Field& field);

// Bits of the register set that no field names (the chip here ignores
// them), per byte; the text form keeps them in a line of their own.
uint8_t spare_mask(std::size_t byte);

}  // namespace instrument
