// The score's roll as a PNG, drawn from the same marks as its SVG, a band
// of rows at a time: what it holds is one band, not the picture.
#pragma once

#include <string>

#include "modules/piano_roll.h"

namespace melo {

// Writes `picture` to `path` (under a temporary name until complete); false
// with a sentence naming the file in `error`.
bool write_roll_png(const fm::RollPicture& picture, const std::string& path, std::string& error);

}  // namespace melo
