// textDocument/semanticTokens/full: every mark of the score as one of the
// protocol's standard token types, so that an editor colours scores
// without a grammar of its own.
#pragma once

#include "melo/lsp/document.h"
#include "melo/lsp/protocol.h"

namespace melo::lsp {

// The legend announced in the server's capabilities.
Json semantic_tokens_legend();

Json semantic_tokens(const Document& document);

}  // namespace melo::lsp
