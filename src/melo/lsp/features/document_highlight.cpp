#include "melo/lsp/features/document_highlight.h"

#include <algorithm>

namespace melo::lsp {

namespace {

constexpr int kHighlightText = 1;

bool sounds(TokenKind kind) { return kind == TokenKind::note || kind == TokenKind::rest; }

// The voice of the line that holds the byte; 0 outside a voice's music.
int voice_at(const ScoreOutline& outline, std::size_t offset) {
    for (const OutlineLine& line : outline.lines)
        if (line.kind == LineKind::voice && offset >= line.header_end && offset < line.end) return line.voice;
    return 0;
}

}  // namespace

Json document_highlights(const Document& document, Position position) {
    const ScoreOutline& outline = document.outline_near(position.line);
    const std::size_t offset = document.lines().offset_of(position);
    const Token* at = outline.token_at(offset);
    Json result = Json::array();
    if (at == nullptr || !sounds(at->kind)) return result;
    const int voice = voice_at(outline, at->start);
    if (voice < 1 || voice > 16) return result;

    // The voice's tokens in order, its lines read one after another.
    std::vector<const Token*> tokens;
    for (const OutlineLine& line : outline.lines) {
        if (line.kind != LineKind::voice || line.voice != voice) continue;
        auto first = std::lower_bound(outline.tokens.begin(), outline.tokens.end(), line.header_end,
                                      [](const Token& t, std::size_t o) { return t.start < o; });
        for (; first != outline.tokens.end() && first->start < line.end; ++first) tokens.push_back(&*first);
    }
    const auto here = std::find(tokens.begin(), tokens.end(), at);
    if (here == tokens.end()) return result;
    auto bar_start = here;
    while (bar_start != tokens.begin() && (*(bar_start - 1))->kind != TokenKind::bar_line) --bar_start;
    for (auto t = bar_start; t != tokens.end() && (*t)->kind != TokenKind::bar_line; ++t)
        if (sounds((*t)->kind))
            result.push_back(
                {{"range", to_json(document.range_of((*t)->start, (*t)->end))}, {"kind", kHighlightText}});
    return result;
}

}  // namespace melo::lsp
