// In-place text operations on NUL-terminated score text.
#pragma once

#include <cstdint>

namespace melodine {

char* trim_left(char* text);
char* trim_right(char* text);
// Cuts `text` at the first `delimiter` (trimmed on both sides) and points
// `rest` just after it (or at the empty end). False only when the text held
// nothing but spaces and no delimiter.
bool split_token(char*& text, char*& rest, char delimiter);

// Leading blanks, one sign, digits up to the first non-digit; nothing read
// gives 0. Saturates at the 32-bit range.
int32_t read_decimal(const char* text);
void to_upper(char* text);

// Line normalisation steps.
void controls_to_spaces(char* text);
void squeeze_spaces(char* text);
void colons_to_bars(char* text);
// Remove every space that stands directly before (after) one of `marks`.
// No two spaces stand together after squeeze_spaces, so one pass over all
// the marks does what one pass per mark would.
void drop_space_before(char* text, const char* marks);
void drop_space_after(char* text, const char* marks);

}  // namespace melodine
