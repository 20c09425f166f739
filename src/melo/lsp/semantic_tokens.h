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

// The largest score whose tokens are sent whole: above it, 50 MB of text
// would give hundreds of megabytes of numbers. An editor asks for the
// lines it shows instead (a range request).
inline constexpr std::size_t kMaxWholeTokensBytes = std::size_t{16} << 20;

// The SemanticTokens result as JSON text: a large score has millions of
// numbers, too many to hold as a JSON tree. A score above
// kMaxWholeTokensBytes is refused (RequestError).
std::string semantic_tokens(const Document& document);

// Those of the lines `range` touches. A large score is read for them
// alone, so the answer and the memory it takes follow the range.
std::string semantic_tokens(const Document& document, const Range& range);

}  // namespace melo::lsp
