// Folding ranges: the header's block of dot commands, each run of lines of
// one voice, each block of voice lines that belong together, and runs of
// comment lines.
#pragma once

#include "melo/lsp/document.h"
#include "melo/lsp/protocol.h"

namespace melo::lsp {

Json folding_ranges(const Document& document);

}  // namespace melo::lsp
