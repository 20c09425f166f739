// In-place text operations on NUL-terminated score text.
#pragma once

#include <cstddef>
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
void to_upper(char* text, std::size_t length);

// Line normalisation in two passes over the line instead of one per step;
// both take the text's length, end it with a NUL and return the new length.
//
// Cuts the comment at the first ';', turns control characters into spaces,
// removes the blanks at both ends and shrinks every run of blanks to one.
std::size_t tidy_blanks(char* text, std::size_t length);
// On a line that tidy_blanks left: ':' outside brackets becomes '|' (a '['
// protects up to its ']', or the rest of the line without one), and the
// space before each of "T-./^=|" and the space after each of "~@#=|" go.
// No two spaces stand together, so every space is decided by its two
// neighbours alone.
std::size_t tidy_marks(char* text, std::size_t length);
// tidy_marks and to_upper in one pass, on the music of a voice line that
// has no colon and whose blanks are tidy, written to `out` with a NUL after
// it; the byte before `text` (the voice header's '|') is the first
// character's neighbour. Reads up to 16 bytes past the text. Returns the
// length.
std::size_t tidy_music_text(const char* text, std::size_t length, char* out);
// Whether tidy_blanks, or tidy_marks on a line that tidy_blanks left, would
// leave the line as it is: most lines are like that, and these tests are
// much cheaper than the passes. Blanks are tidy without a control
// character, ';', a blank at either end or two spaces together; marks are
// tidy without ':' and without a space that a mark drops.
bool blanks_are_tidy(const char* text, std::size_t length);
bool marks_are_tidy(const char* text, std::size_t length);

}  // namespace melodine
