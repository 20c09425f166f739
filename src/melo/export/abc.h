// ABC 2.1 of a notation score: one V: per part (one per lane of the drums),
// M:, K: and Q: where they change, ties and tuplets, the drums on MIDI
// channel 10 with a drum map.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "melo/export/notation.h"

namespace melo::notation {

std::string write_abc(const NotationScore& score);

// Where a note stands in the text: characters [from, to), and the note's
// index in ScoreMusic::notes (a chord's notes each at the chord's place).
struct AbcNotePlace {
    uint32_t from = 0, to = 0;
    int note = -1;
};

struct AbcText {
    std::string text;
    std::vector<AbcNotePlace> notes;
    std::size_t first_measure = 0;
};

// The score as tunes of `measures_each` measures, each a system on its own
// with the key and time in force restated: a page re-draws only the tunes
// an edit changed.
std::vector<AbcText> write_abc_systems(const NotationScore& score, std::size_t measures_each);

}  // namespace melo::notation
