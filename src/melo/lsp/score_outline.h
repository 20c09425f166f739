// The score's text as the editor shows it, taken apart the way the
// compiler reads it: comments, dot commands, voice lines and, in the
// music, every mark with its byte range. Highlighting, the outline, hovers
// on switches and completion read this; nothing here compiles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "melo/lsp/text_positions.h"

namespace melo::lsp {

enum class TokenKind : uint8_t {
    comment,
    dot_command,    // ".TEMPO"
    dot_parameter,  // "112"
    voice_header,   // "M1|"
    note,           // a degree, or a letter after .LINE5
    rest,
    accidental,  // # @ ~
    octave,      // + _ and a bare letter in brackets
    duration,    // T / - .
    tie,         // ^
    bar_line,
    bar_check,  // %
    marker,     // P Q
    bracket,    // [ ] and the commas and '=' between them
    switch_name,
    switch_value,
};

// One letter for each kind, the outline's reading written out for the
// editors and the page to be checked against it:
//   C comment   D dot command  P its parameter  H voice header
//   N note      R rest         A accidental     O octave mark
//   L length    I tie          B bar line       K bar check (%)
//   M marker    S switch name  V switch value   . a bracket
char token_letter(TokenKind kind);

// A large score has a token for every byte or two: 32-bit offsets keep
// them at 12 bytes each (the server holds no score above 256 MB).
struct Token {
    uint32_t start = 0, end = 0;  // bytes of the document
    TokenKind kind = TokenKind::comment;
};

// One item of a switch group: "VEL=80.92.2", or a bare octave letter.
struct SwitchItem {
    std::size_t start = 0, end = 0;  // the item, spaces at its ends excluded
    std::string name;                // upper case
    std::string value;               // as written
    bool has_value = false;
    std::size_t value_start = 0;
};

struct SwitchGroup {
    std::size_t open = 0;   // the '['
    std::size_t close = 0;  // the ']', or where the group stops without one
    bool closed = false;
    std::vector<SwitchItem> items;
};

enum class LineKind : uint8_t { blank, dot_command, voice, other };

struct OutlineLine {
    uint32_t line = 0;  // the editor's line, from 0
    LineKind kind = LineKind::blank;
    std::size_t start = 0, end = 0;  // what is read: the line's bytes up to its comment, spaces trimmed
    std::string name;                // dot command: its name, upper case
    std::string parameter;           // dot command: its parameter
    int voice = 0;                   // voice line: the number after M (1 to 16 when valid)
    std::size_t header_end = 0;      // voice line: after the '|'
};

struct ScoreOutline {
    std::vector<Token> tokens;  // in document order
    std::vector<OutlineLine> lines;
    std::vector<SwitchGroup> groups;
    bool letter_names = false;  // .LINE5 stands before the first voice line

    // The token that holds the byte at `offset`, or that ends right there
    // (a cursor just after a word); none between tokens.
    const Token* token_at(std::size_t offset) const;
    // The first token that starts at `offset` or after it.
    std::vector<Token>::const_iterator tokens_from(std::size_t offset) const;
    const SwitchGroup* group_at(std::size_t offset) const;
};

ScoreOutline outline_score(std::string_view text, const LineIndex& lines);

// The token_letter of every byte of the text ('.' for blanks and bytes no
// token holds).
std::string outline_letters(std::string_view text);

// Each line's outline in order, the whole score read with no more held
// than one line's; `visit` returns false to stop.
void visit_outline_lines(std::string_view text, const LineIndex& lines,
                         const std::function<bool(const OutlineLine&)>& visit);

// The same for the lines from `first` to before `end` alone (a window of a
// large score), read as they are read in the whole.
ScoreOutline outline_lines(std::string_view text, const LineIndex& lines, std::size_t first, std::size_t end);

}  // namespace melo::lsp
