// Lengths as a notation writes them: a note type, dots and whether it is a
// triplet. Score units are divisions here: 480 to a quarter.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace melo::notation {

inline constexpr uint32_t kDivisions = 480;  // to a quarter

struct NoteValue {
    int type = 2;          // 0 breve, 1 whole, 2 half, 3 quarter ... 8 128th
    int dots = 0;          // 0 to 2
    bool triplet = false;  // three in the time of two
    bool exact = true;     // false: the nearest value for a length no note shows
};

// The length of one note of `type`, undotted, outside a tuplet.
uint32_t type_length(int type);
// MusicXML's name of the type: "breve", "whole", "half", "quarter", ...
std::string_view type_name(int type);
uint32_t value_length(const NoteValue& value);
// Whether `length` is a length one plain (undotted, untupled) note shows.
bool is_plain(uint32_t length);

// `length` as values to tie together, longest first, each a length a note
// shows (the last the nearest one when no value comes out exactly).
std::vector<std::pair<uint32_t, NoteValue>> split_length(uint32_t length);

}  // namespace melo::notation
