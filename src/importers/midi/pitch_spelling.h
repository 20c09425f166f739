// Notes as the score writes them: a scale degree of the key's major scale
// with an accidental, in an octave that begins at the key note.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace midi_import {

struct Key {
    std::string text = "C";    // as .KEY takes it: "#F", "@B"
    int offset = 3;            // semitones above A, as the compiler reads `text` (@A is -1)
    std::string name() const;  // "F sharp major"
};

// The major key of a key signature (a minor key's relative major, whose
// scale holds the same notes: the score's degrees are a major scale's).
Key key_from_signature(int sharps);
// The key whose scale best fits the notes, by the time each pitch class
// sounds (a Krumhansl-Schmuckler estimate); minor keys as their relative
// major.
struct KeyWeight {
    int pitch_class;  // 0 = C
    double weight;
};
Key estimate_key(const std::vector<KeyWeight>& weights);

// The key in which the most of `pitches` can be written (a key's octaves
// reach from its key note in octave 0 up eight octaves), and among those the
// nearest to `preferred` on the circle of fifths, each step away costing as
// much as 0.5 % of the notes.
Key fit_key(const Key& preferred, const std::vector<int>& pitches);
// How many of `pitches` lie outside the key's eight octaves.
std::size_t outside_key(const Key& key, const std::vector<int>& pitches);

struct Spelled {
    int octave = 3;      // 0 to 7
    char degree = '1';   // '1' to '7'
    int accidental = 0;  // -1, 0, +1
};

// False when the pitch lies outside the octaves 0 to 7 of the key.
bool spell(int pitch, const Key& key, Spelled& s);

}  // namespace midi_import
