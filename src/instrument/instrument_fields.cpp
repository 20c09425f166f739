/*
 * Describes the packed bits of a register set as data: a field is a byte, a shift and a width, and
 * reading, writing, wording and the mask of unnamed bits all follow from that. The table is built
 * on first use from one list of operator fields, laid out once for the modulator and once, a byte
 * further on, for the carrier. Range checks are left to the caller: parse_value hands out-of-range
 * numbers back, and set_field cuts a value to the field's width.
 */
#include "instrument/instrument_fields.h"

#include <charconv>

namespace instrument {
namespace {

constexpr std::string_view kFlags[] = {"no", "yes"};
constexpr std::string_view kWaveforms[] = {"sine", "half-sine", "abs-sine", "quarter-sine"};
constexpr std::string_view kEnvelopes[] = {"percussive", "sustained"};
constexpr std::string_view kConnections[] = {"fm", "additive"};

constexpr std::span<const std::string_view> none() { return {}; }

// One operator's twelve, at their place in the modulator's bytes; the
// carrier's byte is the next one (register 0x20 is byte 0 or 1, 0x40 byte 2
// or 3, and so on).
struct OperatorField {
    std::string_view name;
    uint8_t byte, shift, bits;
    Kind kind;
    std::span<const std::string_view> choices;
    std::string_view meaning;
    std::string_view hint;
};

// The order here is the order in which fields() gives each operator's part, and so the order of
// the text form.
constexpr OperatorField kOperatorFields[] = {
    {"multiple", 0, 0, 4, Kind::number, none(),
     "frequency multiple: 0 is a half, 11 plays as 10, 13 as 12, 14 as 15", "0 is a half"},
    {"total_level", 2, 0, 6, Kind::number, none(), "attenuation in 0.75 dB steps, 0 loudest", "0 loudest"},
    {"key_scale_level", 2, 6, 2, Kind::number, none(),
     "quieter toward high notes: 0 not, 1 3 dB, 2 1.5 dB, 3 6 dB an octave", ""},
    {"attack", 4, 4, 4, Kind::number, none(), "attack rate, 15 fastest, 0 never sounds", "15 fastest"},
    {"decay", 4, 0, 4, Kind::number, none(), "decay rate to the sustain level, 15 fastest, 0 none",
     "15 fastest"},
    {"sustain", 6, 4, 4, Kind::number, none(), "sustain level in 3 dB steps below full, 0 loudest",
     "0 loudest"},
    {"release", 6, 0, 4, Kind::number, none(), "release rate after the key is let go, 15 fastest",
     "15 fastest"},
    {"waveform", 8, 0, 2, Kind::choice, kWaveforms,
     "sine, half-sine (positive half), abs-sine (rectified), quarter-sine", ""},
    {"envelope", 0, 5, 1, Kind::choice, kEnvelopes,
     "sustained holds the sustain level while the key is down; percussive decays on", ""},
    {"key_scale_rate", 0, 4, 1, Kind::flag, kFlags, "envelope faster toward high notes", ""},
    {"vibrato", 0, 6, 1, Kind::flag, kFlags, "pitch vibrato", ""},
    {"tremolo", 0, 7, 1, Kind::flag, kFlags, "level tremolo", ""},
};
constexpr std::size_t kPerOperator = std::size(kOperatorFields);

struct Table {
    // Field::key is only a view, so the joined names need an owner that lives as long as the
    // fields.
    std::array<std::string, 2 * kPerOperator> keys;
    std::array<Field, 2 + 2 * kPerOperator> fields;
};

// Filled where it stays: the fields' keys point into the table's strings.
void fill(Table& t) {
    t.fields[0] = {"feedback",
                   Operator::none,
                   "feedback",
                   10,
                   1,
                   3,
                   Kind::number,
                   none(),
                   "the modulator fed back into itself: 0 none, 7 most (a noisy edge)",
                   "0 none"};
    t.fields[1] = {"connection",
                   Operator::none,
                   "connection",
                   10,
                   0,
                   1,
                   Kind::choice,
                   kConnections,
                   "fm: the modulator shapes the carrier; additive: both are heard",
                   ""};
    for (std::size_t half = 0; half < 2; ++half) {
        for (std::size_t i = 0; i < kPerOperator; ++i) {
            const OperatorField& o = kOperatorFields[i];
            std::string& key = t.keys[half * kPerOperator + i];
            // Must be complete before the field below takes its view: assigning to the string
            // afterwards could leave that view pointing at old storage.
            key = std::string(half == 0 ? "modulator." : "carrier.") + std::string(o.name);
            // For "carrier.attack", half is 1 and i is 3: the key is string 15, the field is
            // number 17 and its byte is 4 + 1 = 5.
            t.fields[2 + half * kPerOperator + i] = {
                key,       half == 0 ? Operator::modulator : Operator::carrier,
                o.name,    static_cast<uint8_t>(o.byte + half),
                o.shift,   o.bits,
                o.kind,    o.choices,
                o.meaning, o.hint};
        }
    }
}

const Table& table() {
    static Table t;
    // The initialiser of a local static runs once, even when several threads make the first call
    // together, and it fills `t` in place.
    static const bool filled = (fill(t), true);
    (void)filled;
    return t;
}

}  // namespace

std::span<const Field> fields() { return table().fields; }

// The match is exact, case included. The pointer leads into the static table, so it may be kept;
// an unknown key gives null.
const Field* find_field(std::string_view key) {
    for (const Field& f : fields())
        if (f.key == key) return &f;
    return nullptr;
}

int field_value(const RegisterSet& set, const Field& field) {
    // With 0x8F in byte 2, key_scale_level is (0x8F >> 6) & 3 = 2 and total_level is 0x8F & 63 =
    // 15.
    return (set[field.byte] >> field.shift) & field.high();
}

void set_field(RegisterSet& set, const Field& field, int value) {
    const auto mask = static_cast<uint8_t>(field.high() << field.shift);
    // Neighbours in the same byte survive: key_scale_level has mask 0xC0, so setting it to 1 turns
    // 0x8F into 0x4F. Without the second mask, a value too large would spill into other bits.
    set[field.byte] = static_cast<uint8_t>((set[field.byte] & ~mask) | ((value << field.shift) & mask));
}

std::string value_text(const Field& field, int value) {
    if (field.kind != Kind::number && value >= 0 && static_cast<std::size_t>(value) < field.choices.size())
        return std::string(field.choices[static_cast<std::size_t>(value)]);
    return std::to_string(value);
}

std::optional<int> parse_value(const Field& field, std::string_view text) {
    if (field.kind != Kind::number) {
        // The position in the list is the value, so reordering the choices would change what
        // existing texts mean.
        for (std::size_t i = 0; i < field.choices.size(); ++i)
            if (field.choices[i] == text) return static_cast<int>(i);
        return std::nullopt;
    }
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [p, ec] = std::from_chars(text.data(), end, value);
    // The whole text must be used up: "12x" stops at the x and is refused, as is "+5", since
    // from_chars takes no plus sign.
    if (text.empty() || ec == std::errc::invalid_argument || p != end) return std::nullopt;
    if (ec == std::errc::result_out_of_range) return text.front() == '-' ? -1 : 1 << 30;
    return value;
}

std::string range_text(const Field& field) {
    if (field.kind == Kind::number)
        return std::to_string(field.low()) + " to " + std::to_string(field.high());
    std::string text;
    for (std::size_t i = 0; i < field.choices.size(); ++i) {
        if (i > 0) text += i + 1 == field.choices.size() ? " or " : ", ";
        text += field.choices[i];
    }
    return text;
}

uint8_t spare_mask(std::size_t byte) {
    uint8_t used = 0;
    for (const Field& f : fields())
        if (f.byte == byte) used = static_cast<uint8_t>(used | (f.high() << f.shift));
    // In byte 10, connection takes 0x01 and feedback 0x0E, which leaves 0xF0; a byte without
    // fields gives 0xFF.
    return static_cast<uint8_t>(~used);
}

}  // namespace instrument
