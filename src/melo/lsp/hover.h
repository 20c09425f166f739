// textDocument/hover: what a note is (pitch, length, bar and beat, voice,
// instrument, velocity, from the compile's music), what a switch sets and
// what a dot command means.
#pragma once

#include "melo/lsp/document.h"
#include "melo/lsp/protocol.h"

namespace melo::lsp {

// The Hover result, or null when nothing stands at the position. The
// document must be analysed.
Json hover(const Document& document, Position position);

// Whether the hover at the position reads the music's notes (a note's, a
// bar line's, a voice header's): those of an analysis whose notes are
// pending wait for them.
bool hover_reads_notes(const Document& document, Position position);

// A Hover result of markdown text over the range.
Json hover_markdown(const std::string& text, const Range& range);

// "F#4" for 66.
std::string pitch_name(int midi);

}  // namespace melo::lsp
