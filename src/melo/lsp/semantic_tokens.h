// textDocument/semanticTokens/full: every mark of the score as one of the
// protocol's standard token types, so that an editor colours scores
// without a grammar of its own.
#pragma once

#include <string>

#include "melo/lsp/document.h"
#include "melo/lsp/protocol.h"

namespace melo::lsp {

// The legend announced in the server's capabilities.
Json semantic_tokens_legend();

// The SemanticTokens result as JSON text: a large score has millions of
// numbers, too many to hold as a JSON tree.
std::string semantic_tokens(const Document& document);

}  // namespace melo::lsp
