/*
 * Small in-place edits on NUL-terminated strings, plus a decimal reader. No result is longer than
 * its input, so the caller's buffer suffices; the functions share no state and can be called in
 * any order.
 */
#include "score/text.h"

#include <cstring>

namespace melodine {

char* trim_left(char* text) {
    char* p = text;
    while (*p == ' ') ++p;
    // The ranges overlap, hence memmove; the + 1 takes the NUL along.
    if (p != text) std::memmove(text, p, std::strlen(p) + 1);
    return text;
}

char* trim_right(char* text) {
    std::size_t n = std::strlen(text);
    while (n > 0 && text[n - 1] == ' ') --n;
    text[n] = '\0';
    return text;
}

// Without a delimiter rest points at the closing NUL. False means nothing was left: no delimiter
// and only blanks.
bool split_token(char*& text, char*& rest, char delimiter) {
    trim_left(text);
    char* d = std::strchr(text, delimiter);
    if (d != nullptr) {
        *d = '\0';
        rest = d + 1;
    } else {
        rest = text + std::strlen(text);
    }
    trim_right(text);
    return rest != text;
}

int32_t read_decimal(const char* text) {
    while (*text == ' ') ++text;
    bool negative = false;
    if (*text == '-' || *text == '+') negative = *text++ == '-';
    int64_t value = 0;
    while (*text >= '0' && *text <= '9') {
        value = value * 10 + (*text++ - '0');
        // Held one above INT32_MAX: long numbers cannot overflow, and -2147483648 can still be
        // reached.
        if (value > INT32_MAX) value = static_cast<int64_t>(INT32_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT32_MAX) value = INT32_MAX;
    return static_cast<int32_t>(value);
}

void to_upper(char* text) {
    for (; *text != '\0'; ++text)
        if (*text >= 'a' && *text <= 'z') *text = static_cast<char>(*text - 32);
}

void controls_to_spaces(char* text) {
    for (; *text != '\0'; ++text)
        if (static_cast<unsigned char>(*text) < 32) *text = ' ';
}

void squeeze_spaces(char* text) {
    char* out = text;
    for (const char* in = text; *in != '\0'; ++in)
        if (*in != ' ' || out == text || out[-1] != ' ') *out++ = *in;
    *out = '\0';
}

// Text in brackets is kept: "a:[b:c]:d" becomes "a|[b:c]|d".
void colons_to_bars(char* text) {
    for (char* p = text; *p != '\0'; ++p) {
        if (*p == '[') {
            char* close = std::strchr(p, ']');
            if (close == nullptr) return;  // an open bracket protects the rest
            p = close;
        } else if (*p == ':') {
            *p = '|';
        }
    }
}

// Drops only the space next to the mark, so of two spaces one remains. The NUL test is needed
// because strchr also finds the terminator.
void drop_space_before(char* text, const char* marks) {
    char* out = text;
    for (const char* in = text; *in != '\0'; ++in)
        if (!(*in == ' ' && in[1] != '\0' && std::strchr(marks, in[1]) != nullptr)) *out++ = *in;
    *out = '\0';
}

void drop_space_after(char* text, const char* marks) {
    char* out = text;
    for (const char* in = text; *in != '\0'; ++in)
        if (!(*in == ' ' && in != text && std::strchr(marks, in[-1]) != nullptr)) *out++ = *in;
    *out = '\0';
}

}  // namespace melodine
