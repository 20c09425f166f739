#include "melo/lsp/long_string.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace melo::lsp {

namespace {

constexpr std::size_t kNone = std::string_view::npos;

// Bytes a string holds as they are: not its quote, not a backslash, not a
// control character, not part of a multi-byte sequence.
constexpr std::array<bool, 256> kPlain = [] {
    std::array<bool, 256> plain{};
    for (std::size_t c = 0x20; c < 0x80; ++c) plain[c] = c != '"' && c != '\\';
    return plain;
}();

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The code unit of the "\uXXXX" at `at`, or -1.
int32_t unit_at(std::string_view s, std::size_t at) {
    if (at + 6 > s.size() || s[at] != '\\' || s[at + 1] != 'u') return -1;
    int32_t unit = 0;
    for (std::size_t i = 2; i < 6; ++i) {
        const int digit = hex_value(s[at + i]);
        if (digit < 0) return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

// What the one-letter escape "\\c" stands for; '\0' for a letter that is
// none ("\\u" among them).
char escaped_byte(char c) {
    switch (c) {
        case '"': return '"';
        case '\\': return '\\';
        case '/': return '/';
        case 'b': return '\b';
        case 'f': return '\f';
        case 'n': return '\n';
        case 'r': return '\r';
        case 't': return '\t';
        default: return '\0';
    }
}

bool is_high_surrogate(int32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(int32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The length of the escape at `at` (its backslash); 0 for one JSON
// refuses, a surrogate out of its pair among them.
std::size_t escape_length(std::string_view s, std::size_t at) {
    if (at + 1 >= s.size()) return 0;
    if (escaped_byte(s[at + 1]) != '\0') return 2;
    const int32_t unit = unit_at(s, at);
    if (unit < 0 || is_low_surrogate(unit)) return 0;
    if (!is_high_surrogate(unit)) return 6;
    return is_low_surrogate(unit_at(s, at + 6)) ? 12 : 0;
}

// The length of the UTF-8 sequence at `at`; 0 when it is not well formed
// (a stray continuation byte, an overlong form, a surrogate, past U+10FFFF).
std::size_t sequence_length(std::string_view s, std::size_t at) {
    const auto byte = [&](std::size_t i) -> unsigned {
        return at + i < s.size() ? static_cast<unsigned char>(s[at + i]) : 0;
    };
    const unsigned lead = byte(0);
    unsigned low = 0x80, high = 0xBF;
    std::size_t n = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        n = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        n = 3;
        low = lead == 0xE0 ? 0xA0 : low;
        high = lead == 0xED ? 0x9F : high;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        n = 4;
        low = lead == 0xF0 ? 0x90 : low;
        high = lead == 0xF4 ? 0x8F : high;
    } else {
        return 0;
    }
    if (byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < n; ++i)
        if ((byte(i) & 0xC0) != 0x80) return 0;
    return n;
}

// The closing quote of the string whose bytes start at `at`; kNone when
// it has none or holds what JSON refuses.
std::size_t string_end(std::string_view s, std::size_t at) {
    for (;;) {
        while (at < s.size() && kPlain[static_cast<unsigned char>(s[at])]) ++at;
        if (at == s.size()) return kNone;
        const auto c = static_cast<unsigned char>(s[at]);
        if (c == '"') return at;
        const std::size_t n = c == '\\' ? escape_length(s, at) : c >= 0x80 ? sequence_length(s, at) : 0;
        if (n == 0) return kNone;
        at += n;
    }
}

char* put_utf8(char* out, uint32_t code) {
    const auto put = [&out](uint32_t byte) { *out++ = static_cast<char>(byte); };
    if (code < 0x80) {
        put(code);
    } else if (code < 0x800) {
        put(0xC0 | (code >> 6));
        put(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        put(0xE0 | (code >> 12));
        put(0x80 | ((code >> 6) & 0x3F));
        put(0x80 | (code & 0x3F));
    } else {
        put(0xF0 | (code >> 18));
        put(0x80 | ((code >> 12) & 0x3F));
        put(0x80 | ((code >> 6) & 0x3F));
        put(0x80 | (code & 0x3F));
    }
    return out;
}

}  // namespace

std::optional<StringSpan> longest_string(std::string_view message) {
    std::optional<StringSpan> longest;
    std::size_t ordinal = 0;
    // Outside the strings no quote stands in what JSON takes.
    for (std::size_t at = message.find('"'); at != kNone; at = message.find('"', at)) {
        const std::size_t end = string_end(message, at + 1);
        if (end == kNone) return std::nullopt;
        if (!longest || end - (at + 1) > longest->end - longest->start)
            longest = StringSpan{at + 1, end, ordinal};
        ++ordinal;
        at = end + 1;
    }
    return longest;
}

// Every write lands before the byte being read: an escape is longer than
// what it stands for, and the string starts after its quote.
void decode_in_place(std::string& message, const StringSpan& span) {
    const std::string_view s(message);
    char* const start = message.data();
    char* out = start;
    std::size_t at = span.start;
    while (at < span.end) {
        const std::size_t slash = s.substr(at, span.end - at).find('\\');
        const std::size_t run = slash == kNone ? span.end - at : slash;
        std::memmove(out, start + at, run);
        out += run;
        at += run;
        if (at == span.end) break;
        if (s[at + 1] != 'u') {
            *out++ = escaped_byte(s[at + 1]);
            at += 2;
            continue;
        }
        auto code = static_cast<uint32_t>(unit_at(s, at));
        at += 6;
        if (is_high_surrogate(static_cast<int32_t>(code))) {
            code = 0x10000 + ((code - 0xD800) << 10) + (static_cast<uint32_t>(unit_at(s, at)) - 0xDC00);
            at += 6;
        }
        out = put_utf8(out, code);
    }
    message.resize(static_cast<std::size_t>(out - start));
}

}  // namespace melo::lsp
