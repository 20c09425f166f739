// The page reads each call's result from here: one buffer, kept until the
// next call replaces it, so the caller never frees anything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace web {

void set_out(std::vector<uint8_t> bytes);
void set_out(std::string_view text);

}  // namespace web
