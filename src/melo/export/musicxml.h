// MusicXML 4.0 (partwise) of a notation score, as text.
#pragma once

#include <string>

#include "melo/export/notation.h"

namespace melo::notation {

std::string write_musicxml(const NotationScore& score);

// The container file an .mxl holds under META-INF/, naming `score_file`.
std::string mxl_container(const std::string& score_file);

}  // namespace melo::notation
