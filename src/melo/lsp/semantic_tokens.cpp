/*
 * Turns the outline's tokens into the protocol's flat list of numbers, five to a token, written
 * straight into JSON text. Both forms of the request choose a run of tokens, out of the document's
 * kept outline or out of a window read for the range alone, and hand it to one encoder. The type
 * numbers are indexes into the legend, so the table and the mapping must change together.
 */
#include "melo/lsp/semantic_tokens.h"

#include <array>
#include <algorithm>
#include <charconv>
#include <span>

namespace melo::lsp {

namespace {

// The legend's order; a token's type is its index here.
constexpr std::array kTypes = {"comment",  "macro",    "string",    "namespace", "number",
                               "variable", "modifier", "decorator", "operator",  "keyword",
                               "event",    "property", "enumMember"};

// Kinds may share a type: a duration, a tie and a bracket all give 8, which is "operator" in
// kTypes.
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

namespace {

std::string encode(const Document& document, std::span<const Token> tokens) {
    std::string text = R"({"data":[)";
    // A token such as "0,2,1,4,0," takes 10 bytes, so 12 leaves a little room; longer numbers only
    // make the string grow.
    text.reserve(text.size() + tokens.size() * 12 + 2);
    const auto append = [&text](uint32_t n) {
        char digits[16];
        const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
        text.append(digits, end);
        text.push_back(',');
    };
    Position previous;
    for (const Token& token : tokens) {
        const Range range = document.range_of(token.start, token.end);
        // Tokens never cross a line: the outline works line by line.
        if (range.end.line != range.start.line || range.end.character <= range.start.character) continue;
        const uint32_t delta_line = range.start.line - previous.line;
        // The start is relative only within a line: after a token at 3:4, one at 3:9 gives 0 and
        // 5, one at 5:2 gives 2 and 2.
        const uint32_t delta_start =
            delta_line == 0 ? range.start.character - previous.character : range.start.character;
        for (const uint32_t n : {delta_line, delta_start, range.end.character - range.start.character,
                                 type_of(token.kind), uint32_t{0}})
            append(n);
        // Skipped tokens do not get here, so each distance is counted from the last token written.
        previous = range.start;
    }
    if (text.back() == ',') text.pop_back();
    text += "]}";
    return text;
}

}  // namespace

std::string semantic_tokens(const Document& document) {
    const std::size_t size = document.text().size();
    if (size > kMaxWholeTokensBytes)
        throw RequestError{error_code::request_failed, "a score of " + std::to_string(size) +
                                                           " bytes, more than the " +
                                                           std::to_string(kMaxWholeTokensBytes) +
                                                           " whose tokens are sent whole: ask for a range"};
    return encode(document, document.outline().tokens);
}

std::string semantic_tokens(const Document& document, const Range& range) {
    const std::size_t first = range.start.line;
    const std::size_t end = std::max<std::size_t>(first, std::size_t{range.end.line} + 1);
    if (document.text().size() <= kMaxWholeOutlineBytes) {
        // The whole outline is kept for the other requests: the range's share of it.
        const ScoreOutline& outline = document.outline();
        const LineIndex& lines = document.lines();
        // Lines past the last one stand at the text's end, which gives an empty run.
        const std::size_t from =
            first < lines.line_count() ? lines.line_start(first) : document.text().size();
        const std::size_t to = end < lines.line_count() ? lines.line_start(end) : document.text().size();
        return encode(document, {outline.tokens_from(from), outline.tokens_from(to)});
    }
    const ScoreOutline window = outline_lines(document.text(), document.lines(), first, end);
    return encode(document, window.tokens);
}

}  // namespace melo::lsp
