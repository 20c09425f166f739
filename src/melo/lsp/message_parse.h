// A message's JSON read into a value with its strings moved in from the
// reader, not copied: an opened score's text of tens of megabytes is held
// once less while it is read.
#pragma once

#include <string_view>

#include "melo/lsp/protocol.h"

namespace melo::lsp {

// The value, or a discarded one when `body` is not JSON (as nlohmann's
// parse without exceptions gives).
Json parse_message(std::string_view body);

}  // namespace melo::lsp
