// An instrument heard without a score of the composer's: a phrase of one
// voice written as a tiny score in memory and compiled by the compiler, so
// that the notes, their lengths and the instrument reach the driver exactly
// as a score's would.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace melo {

struct AuditionPhrase {
    std::string notes = "1 3 5 +1--";  // the score's own notation: degrees of C major
    int octave = 3;                    // of degree 1 at the start: 3 is middle C
    int tempo = 120;                   // beats a minute
    int velocity = 127;                // 127 plays the instrument's own levels
};

// A sentence naming what is wrong with the phrase, or empty.
std::string phrase_error(const AuditionPhrase& phrase);

// The score: one voice, the instrument (as the file AUDITION.TMB), then
// the notes, closed by a bar line that is not checked.
std::string audition_score(const AuditionPhrase& phrase);

struct AuditionModule {
    std::vector<uint8_t> module;        // empty after an error
    std::vector<std::string> messages;  // the compiler's diagnostics, as lines
};

// Compiles the phrase with the instrument file's bytes.
AuditionModule compile_audition(const std::vector<uint8_t>& instrument, const AuditionPhrase& phrase);

}  // namespace melo
