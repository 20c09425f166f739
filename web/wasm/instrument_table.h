// The instruments the page offers the compiler: the bundled set and the
// files dropped on the page, found by file name whatever directory the
// score named (so `.TMBPATH instruments` finds the bundled set).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace web {

// Adds or replaces the instrument of that file name (any case).
void add_instrument(const std::string& file_name, std::vector<uint8_t> bytes);
// The instrument for a path the compiler formed, by its last part.
std::optional<std::vector<uint8_t>> find_instrument(const std::string& path);

}  // namespace web
