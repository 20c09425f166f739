// textDocument/completion inside a switch group: the switch names (and the
// octave letters) for an item's name; after "INS=" the instruments that
// exist where the compile would look; the values of MODE, X and T.
#pragma once

#include <optional>
#include <string>

#include "melo/lsp/document.h"
#include "melo/lsp/instrument_files.h"
#include "melo/lsp/protocol.h"

namespace melo::lsp {

Json completion(const Document& document, Position position, const InstrumentPlaces& places,
                const std::optional<std::string>& sound);

}  // namespace melo::lsp
