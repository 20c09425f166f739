// A compressed MusicXML file (.mxl): a zip with the media type stored
// first, the container naming the score, and the score deflated.
#pragma once

#include <string>

namespace melo {

// Writes the archive to `path` (a new file: the caller renames it into
// place). False with a sentence naming the file in `error`.
bool write_mxl(const std::string& path, const std::string& musicxml, std::string& error);

}  // namespace melo
