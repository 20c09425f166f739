// A compile's music as bytes, for the staff's own WebAssembly: the page's
// main module packs what it compiled, the staff's module unpacks it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "compiler/compile.h"

namespace web {

std::vector<uint8_t> pack_music(const melodine::ScoreMusic& music);
// False when the bytes end before the record does.
bool unpack_music(std::span<const uint8_t> bytes, melodine::ScoreMusic& music);

}  // namespace web
