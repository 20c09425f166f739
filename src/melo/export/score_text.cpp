/*
 * Checks the whole text first and lets that one verdict decide how its high bytes are written, so
 * a single malformed sequence makes all of it read as Latin-1.
 */
#include "melo/export/score_text.h"

namespace melo::notation {

namespace {

// The length of the UTF-8 sequence at `i`, or 0 when none starts there.
std::size_t sequence_length(std::string_view s, std::size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = 0;
    if (c < 0x80) return 1;
    // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII.
    if (c >= 0xC2 && c <= 0xDF)
        n = 2;
    else if (c >= 0xE0 && c <= 0xEF)
        n = 3;
    else if (c >= 0xF0 && c <= 0xF4)
        n = 4;
    else
        return 0;
    // A sequence cut off by the end of the text counts as none, which also keeps the loop below in
    // range.
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
    return n;
}

bool valid_utf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = sequence_length(s, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

}  // namespace

std::string utf8_text(std::string_view bytes) {
    const bool utf8 = valid_utf8(bytes);
    std::string out;
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F) {
            out += ' ';
        } else if (c >= 0x80 && !utf8) {
            // Latin-1 codes equal their code points, so two bytes hold each: 0xE9 becomes 0xC3
            // 0xA9.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += ch;
        }
    }
    return out;
}

}  // namespace melo::notation
