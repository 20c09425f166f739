// The score laid out as a tracker shows it: in each block of voice lines
// that stand together, every voice's bar lines in the same columns, the
// blanks inside a bar as the compiler reads them, comments kept. Only
// blanks the compiler drops or merges are added or taken away, so the
// formatted score plays exactly as before; a line the compiler reads in
// pieces (over 158 characters) and everything from a Ctrl-Z on stay as
// written.
#pragma once

#include <string>
#include <string_view>

namespace melo {

// The longest line the compiler reads whole, line break aside.
inline constexpr std::size_t kLongestScoreLine = 158;

std::string format_score(std::string_view text);

// Whether the two scores give the same module and the same diagnostics
// (every instrument read as the same file): the formatter's promise,
// checked before anything is written.
bool plays_the_same(std::string_view before, std::string_view after);

}  // namespace melo
