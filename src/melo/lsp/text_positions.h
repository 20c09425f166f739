// Positions in a document: the editor counts lines and, within a line,
// code units of its chosen encoding (UTF-16 unless both sides agreed on
// another); the score is bytes. Lines end at "\n", "\r\n" or a lone "\r",
// as the protocol counts them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace melo::lsp {

enum class PositionEncoding : uint8_t { utf8, utf16, utf32 };

struct Position {
    uint32_t line = 0;
    uint32_t character = 0;
    bool operator==(const Position&) const = default;
};

struct Range {
    Position start, end;
    bool operator==(const Range&) const = default;
};

class LineIndex {
public:
    LineIndex() = default;
    LineIndex(std::string_view text, PositionEncoding encoding);

    // The position of a byte offset; an offset inside a character counts as
    // the character's start, one past the text as the end of the last line.
    Position position_of(std::size_t offset) const;
    // The byte offset of a position; a character past the line's end is the
    // line's end, a line past the last is the end of the text.
    std::size_t offset_of(Position position) const;

    std::size_t line_count() const { return starts_.size(); }
    std::size_t line_start(std::size_t line) const { return starts_[line]; }
    // Where the line's text ends, before its line break.
    std::size_t line_end(std::size_t line) const;

private:
    std::string_view text_;
    PositionEncoding encoding_ = PositionEncoding::utf16;
    // A large score has a line every few dozen bytes: each line's end is
    // found before the next one's start.
    std::vector<std::size_t> starts_;
    std::vector<bool> ascii_;  // per line: one byte to a character, whatever the encoding
};

// The number of bytes of the UTF-8 sequence that starts with `lead`; 1 for
// a byte that cannot start one, so every byte is passed over.
std::size_t utf8_sequence_length(unsigned char lead);

}  // namespace melo::lsp
