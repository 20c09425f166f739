// A message's JSON read into a value with its strings moved in from the
// reader, not copied, and its longest string made of the message's own
// buffer: a score's text of tens of megabytes is held once while it is
// read, and read a good deal faster than the JSON reader reads it.
#pragma once

#include <cstddef>
#include <string>

#include "melo/lsp/protocol.h"

namespace melo::lsp {

// Strings from this length are taken out of the message before the rest
// is read.
inline constexpr std::size_t kLiftFrom = std::size_t{64} << 10;

// The value, or a discarded one when `body` is not JSON (as nlohmann's
// parse without exceptions gives). The longest string, when it has
// `lift_from` bytes or more, takes over the body's buffer.
Json parse_message(std::string body, std::size_t lift_from = kLiftFrom);

}  // namespace melo::lsp
