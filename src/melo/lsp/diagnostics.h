// The compile's diagnostics and melo check's hints as the editor shows
// them: each at its character (or its whole line), errors and warnings
// from melodine, hints as information.
#pragma once

#include "melo/lsp/document.h"
#include "melo/lsp/protocol.h"

namespace melo::lsp {

// A hint as the diagnostic the editor is shown.
Json hint_diagnostic(const Document& document, const melodine::Hint& hint);

// The params of textDocument/publishDiagnostics for an analysed document.
Json diagnostics_params(const Document& document);

}  // namespace melo::lsp
