// Document highlight on a note: the notes and rests of the same voice in
// the same bar as written, the bar as the compile counted it, running
// across the voice's lines up to its '|'. Where the compile recorded no
// end for it (its last bar, or past an error), the bar lines in the text
// bound it.
#pragma once

#include "melo/lsp/document.h"
#include "melo/lsp/protocol.h"

namespace melo::lsp {

Json document_highlights(const Document& document, Position position);

}  // namespace melo::lsp
