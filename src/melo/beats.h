// Lengths in the score's units told as a musician counts them: quarter
// beats, with the fraction a triplet or a dot leaves.
#pragma once

#include <cstdint>
#include <string>

namespace melo {

// "4 beats", "3 1/2 beats", "2/3 beat".
std::string format_beats(uint32_t units);
// "1/2 beat short", "1 beat too long".
std::string format_difference(uint32_t actual, uint32_t expected);

}  // namespace melo
