// Quick fixes: each hint of the core that has a fix (fill a short bar with
// rests, end a voice with '|', the '|' a header lacks, .KEY @B for B flat,
// '%' for a pickup) as a code action on its diagnostic.
#pragma once

#include "melo/lsp/document.h"
#include "melo/lsp/protocol.h"

namespace melo::lsp {

Json code_actions(const Document& document, const Range& range);

}  // namespace melo::lsp
