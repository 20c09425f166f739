// A message's longest string, found and decoded where it lies: a score
// sent whole (tens of megabytes) becomes the text without a copy beside
// the message, where a JSON reader builds it again a byte at a time.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace melo::lsp {

struct StringSpan {
    std::size_t start = 0;    // the first byte after the opening quote
    std::size_t end = 0;      // the closing quote
    std::size_t ordinal = 0;  // among the message's strings, keys too, from 0
};

// The longest string of the message, as JSON writes strings: none when
// there is none, or when a string is not one JSON takes (the reader then
// says why). Only strings are looked at, not the message's structure.
std::optional<StringSpan> longest_string(std::string_view message);

// Decodes the string's escapes, which always shrinks it, into the start of
// `message`: afterwards `message` holds the string's value alone.
void decode_in_place(std::string& message, const StringSpan& span);

}  // namespace melo::lsp
