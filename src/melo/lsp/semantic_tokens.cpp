#include "melo/lsp/semantic_tokens.h"

#include <array>
#include <charconv>

namespace melo::lsp {

namespace {

// The legend's order; a token's type is its index here.
constexpr std::array kTypes = {"comment",  "macro",    "string",    "namespace", "number",
                               "variable", "modifier", "decorator", "operator",  "keyword",
                               "event",    "property", "enumMember"};

uint32_t type_of(TokenKind kind) {
    switch (kind) {
        case TokenKind::comment: return 0;
        case TokenKind::dot_command: return 1;
        case TokenKind::dot_parameter: return 2;
        case TokenKind::voice_header: return 3;
        case TokenKind::note: return 4;
        case TokenKind::rest: return 5;
        case TokenKind::accidental: return 6;
        case TokenKind::octave: return 7;
        case TokenKind::duration:
        case TokenKind::tie:
        case TokenKind::bracket: return 8;
        case TokenKind::bar_line:
        case TokenKind::bar_check: return 9;
        case TokenKind::marker: return 10;
        case TokenKind::switch_name: return 11;
        case TokenKind::switch_value: return 12;
    }
    return 0;
}

}  // namespace

Json semantic_tokens_legend() { return {{"tokenTypes", kTypes}, {"tokenModifiers", Json::array()}}; }

std::string semantic_tokens(const Document& document) {
    const ScoreOutline& outline = document.outline();
    std::string text = R"({"data":[)";
    text.reserve(text.size() + outline.tokens.size() * 12 + 2);
    const auto append = [&text](uint32_t n) {
        char digits[16];
        const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
        text.append(digits, end);
        text.push_back(',');
    };
    Position previous;
    for (const Token& token : outline.tokens) {
        const Range range = document.range_of(token.start, token.end);
        // Tokens never cross a line: the outline works line by line.
        if (range.end.line != range.start.line || range.end.character <= range.start.character) continue;
        const uint32_t delta_line = range.start.line - previous.line;
        const uint32_t delta_start =
            delta_line == 0 ? range.start.character - previous.character : range.start.character;
        for (const uint32_t n : {delta_line, delta_start, range.end.character - range.start.character,
                                 type_of(token.kind), uint32_t{0}})
            append(n);
        previous = range.start;
    }
    if (text.back() == ',') text.pop_back();
    text += "]}";
    return text;
}

}  // namespace melo::lsp
