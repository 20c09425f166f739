// What the header lines set for the music that follows them.
#pragma once

#include <cstdint>

namespace melodine {

struct ScoreSettings {
    uint16_t tick_rate = 96;     // clock ticks per second
    uint16_t tempo = 120;        // beats per minute
    uint16_t bar_length = 1920;  // time units
    int16_t key_offset = 3;      // semitones above A: the key of C
    bool line5 = false;          // notes written as letters
    char line5_key_letter = 'C';
};

}  // namespace melodine
