// Document formatting: melo fmt's layout of the score, as one edit over the
// whole text; none when the layout is already so.
#pragma once

#include "melo/lsp/document.h"
#include "melo/lsp/protocol.h"

namespace melo::lsp {

Json formatting(const Document& document);

}  // namespace melo::lsp
