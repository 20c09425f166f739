/*
 * Maps drum keys to five percussion sounds and to the key whose instrument file plays them, by
 * fixed tables with an answer for every integer.
 */
#include "importers/midi/drum_map.h"

namespace midi_import {

Drum drum_for_key(int key) {
    switch (key) {
        case 35:
        case 36: return Drum::bass;
        case 37:
        case 38:
        case 39:
        case 40: return Drum::snare;
        case 41:
        case 43:
        case 45:
        case 47:
        case 48:
        case 50: return Drum::tom;
        case 42:
        case 44:
        case 46: return Drum::hihat;
        case 49:
        case 51:
        case 52:
        case 53:
        case 55:
        case 57:
        case 59: return Drum::cymbal;
        // Hand drums sound nearest to toms; shakers, bells and blocks to
        // the hi-hat; the rest by their register.
        case 60:
        case 61:
        case 62:
        case 63:
        case 64:
        case 65:
        case 66:
        case 78:
        case 79: return Drum::tom;
        case 54:
        case 56:
        case 58:
        case 67:
        case 68:
        case 69:
        case 70:
        case 71:
        case 72:
        case 73:
        case 74:
        case 75:
        case 76:
        case 77:
        case 80:
        case 81: return Drum::hihat;
        // Keys 35 to 81 all have a case above, so only keys outside that range get here: 30
        // becomes a bass drum, 90 a hi-hat.
        default: return key < 35 ? Drum::bass : Drum::hihat;
    }
}

int instrument_key(int key) {
    if (key >= 35 && key <= 81) return key;
    return key < 35 ? 36 : 42;
}

const char* drum_name(Drum d) {
    switch (d) {
        case Drum::bass: return "bass drum";
        case Drum::snare: return "snare drum";
        case Drum::tom: return "tom-tom";
        case Drum::cymbal: return "cymbal";
        case Drum::hihat: return "hi-hat";
    }
    return "";
}

}  // namespace midi_import
