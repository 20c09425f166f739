#include "melo/lsp/text_positions.h"

#include <algorithm>
#include <cstring>

namespace melo::lsp {

// 0xC0 and 0xC1 could only begin overlong forms and 0xF5 upwards would pass U+10FFFF, so they
// count as 1, like stray continuation bytes.
std::size_t utf8_sequence_length(unsigned char lead) {
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
    if (lead >= 0xC2) return 2;
    return 1;
}

namespace {

// A sequence cut short or with a stray continuation byte counts byte by
// byte, so that every offset stays reachable.
std::size_t sequence_at(std::string_view text, std::size_t at, std::size_t end) {
    const std::size_t n = utf8_sequence_length(static_cast<unsigned char>(text[at]));
    if (n == 1 || at + n > end) return 1;
    for (std::size_t i = 1; i < n; ++i)
        if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 1;
    return n;
}

// Eight bytes at a time: no byte with its high bit set.
bool is_ascii(std::string_view bytes) {
    uint64_t any = 0;
    std::size_t at = 0;
    for (; at + 8 <= bytes.size(); at += 8) {
        uint64_t word = 0;
        std::memcpy(&word, bytes.data() + at, 8);
        any |= word;
    }
    for (; at < bytes.size(); ++at) any |= static_cast<unsigned char>(bytes[at]);
    return (any & 0x8080808080808080ULL) == 0;
}

uint32_t units_of(std::size_t bytes, PositionEncoding encoding) {
    switch (encoding) {
        case PositionEncoding::utf8: return static_cast<uint32_t>(bytes);
        // Four bytes encode a character above U+FFFF, which UTF-16 writes as a surrogate pair.
        case PositionEncoding::utf16: return bytes == 4 ? 2 : 1;
        case PositionEncoding::utf32: return 1;
    }
    return 1;
}

}  // namespace

LineIndex::LineIndex(std::string_view text, PositionEncoding encoding) : text_(text), encoding_(encoding) {
    // About a line to every 32 bytes, as a score's lines go.
    starts_.reserve(text.size() / 32 + 1);
    ascii_.reserve(text.size() / 32 + 1);
    // A line at a time, its break found by the library's search (a score's
    // lines are a few dozen bytes; a byte at a time took three times as long).
    std::size_t start = 0;
    for (;;) {
        const std::size_t feed = std::min(text.find('\n', start), text.size());
        const std::size_t end = std::min(text.substr(0, feed).find('\r', start), feed);
        starts_.push_back(start);
        ascii_.push_back(is_ascii(text.substr(start, end - start)));
        if (end == text.size()) return;
        start = end + 1;
        if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
    }
}

std::size_t LineIndex::line_end(std::size_t line) const {
    if (line + 1 >= starts_.size()) return text_.size();
    // The break before the next line: one byte, or a CR LF.
    std::size_t end = starts_[line + 1] - 1;
    if (text_[end] == '\n' && end > starts_[line] && text_[end - 1] == '\r') --end;
    return end;
}

Position LineIndex::position_of(std::size_t offset) const {
    offset = std::min(offset, text_.size());
    const auto after = std::upper_bound(starts_.begin(), starts_.end(), offset);
    const auto line = static_cast<std::size_t>(after - starts_.begin()) - 1;
    const std::size_t line_stop = line_end(line);
    const std::size_t end = std::min(offset, line_stop);
    uint32_t character = 0;
    if (encoding_ == PositionEncoding::utf8 || ascii_[line])
        return {static_cast<uint32_t>(line), static_cast<uint32_t>(end - starts_[line])};
    for (std::size_t at = starts_[line]; at < end;) {
        const std::size_t n = sequence_at(text_, at, line_stop);
        if (at + n > end) break;
        character += units_of(n, encoding_);
        at += n;
    }
    return {static_cast<uint32_t>(line), character};
}

std::size_t LineIndex::offset_of(Position position) const {
    if (position.line >= starts_.size()) return text_.size();
    const std::size_t end = line_end(position.line);
    std::size_t at = starts_[position.line];
    if (encoding_ == PositionEncoding::utf8 || ascii_[position.line])
        return std::min(at + position.character, end);
    uint32_t character = 0;
    while (at < end && character < position.character) {
        const std::size_t n = sequence_at(text_, at, end);
        character += units_of(n, encoding_);
        at += n;
    }
    return at;
}

}  // namespace melo::lsp
