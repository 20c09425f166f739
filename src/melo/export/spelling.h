// Pitches spelt in a key, and the clef a voice's range reads best in.
#pragma once

#include <span>

namespace melo::notation {

struct SpeltPitch {
    char step = 'C';  // 'A' to 'G'
    int alter = 0;    // -1 flat, 0, +1 sharp
    int octave = 4;   // scientific: middle C is C4
};

// MIDI `pitch` in the key of `sharps` (negative: flats): the key's own
// notes as its scale names them, the others as sharps in sharp keys (and
// C) and as flats in flat keys.
SpeltPitch spell(int pitch, int sharps);
// The alteration the key signature gives `step`.
int key_alter(char step, int sharps);

enum class Clef { treble, bass, treble_8vb, percussion };

// The clef for a voice's pitches: treble when it keeps above the bass
// staff, bass when it keeps below the treble staff, else treble 8vb for a
// tenor's range and, wider still, the clef of its middle note.
Clef clef_for(std::span<const int> pitches);

}  // namespace melo::notation
