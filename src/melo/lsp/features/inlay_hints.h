// Inlay hints: before each '|' that ends a bar, the bar's number within
// its voice, as the diagnostics count it (from the core's bars as written).
#pragma once

#include "melo/lsp/document.h"
#include "melo/lsp/protocol.h"

namespace melo::lsp {

Json inlay_hints(const Document& document, const Range& range);

}  // namespace melo::lsp
