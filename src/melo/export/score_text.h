// Score texts (titles, names) for files that want UTF-8: kept where they
// are valid UTF-8, else read as Latin-1; controls become spaces.
#pragma once

#include <string>
#include <string_view>

namespace melo::notation {

std::string utf8_text(std::string_view bytes);

}  // namespace melo::notation
