// Where two versions of a score's music first differ, for following an
// edit from the bar where it is.
#pragma once

#include <cstdint>
#include <optional>

#include "compiler/compile.h"

namespace melo {

// The earliest time (units) at which a note or a change differs; none
// when the music is the same.
std::optional<uint64_t> first_difference(const melodine::ScoreMusic& a, const melodine::ScoreMusic& b);

}  // namespace melo
