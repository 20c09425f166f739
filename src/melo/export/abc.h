// ABC 2.1 of a notation score: one V: per part (one per lane of the drums),
// M:, K: and Q: where they change, ties and tuplets, the drums on MIDI
// channel 10 with a drum map.
#pragma once

#include <string>

#include "melo/export/notation.h"

namespace melo::notation {

std::string write_abc(const NotationScore& score);

}  // namespace melo::notation
