// Go to definition on the name of [INS=NAME]: the instrument file the
// compiler read for it.
#pragma once

#include "melo/lsp/document.h"
#include "melo/lsp/protocol.h"

namespace melo::lsp {

Json definition(const Document& document, Position position);

}  // namespace melo::lsp
