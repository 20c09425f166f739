// Hovers on a bar line (the bar it ends: its number within the voice, its
// length against the time signature, what it holds) and on a voice header
// (the voice: its channel, bars, notes and lines), from the core's bars as
// written.
#pragma once

#include "melo/lsp/document.h"
#include "melo/lsp/protocol.h"

namespace melo::lsp {

Json bar_line_hover(const Document& document, const Token& bar_line);
Json voice_header_hover(const Document& document, const OutlineLine& line);

}  // namespace melo::lsp
