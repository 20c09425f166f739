// textDocument/documentSymbol: the dot commands, then the voices in the
// order of their numbers, each voice's lines as its children.
#pragma once

#include "melo/lsp/document.h"
#include "melo/lsp/protocol.h"

namespace melo::lsp {

Json document_symbols(const Document& document);

}  // namespace melo::lsp
