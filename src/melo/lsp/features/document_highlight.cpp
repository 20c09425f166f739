#include "melo/lsp/features/document_highlight.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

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

using Bytes = std::pair<std::size_t, std::size_t>;

// The bytes between the '|' before `offset` and the one after it, of
// `voice` (from 0) as the compile counted its bars, the end SIZE_MAX in
// its last bar when that has no '|' or when `offset` lies past them all
// (no line after an error is stored); none without the bars (a score too
// large for its music to be kept).
std::optional<Bytes> bar_around(const Analysis* analysis, int voice, std::size_t offset) {
    if (analysis == nullptr || !analysis->result.places || analysis->result.music.bars.empty())
        return std::nullopt;
    std::size_t start = 0;
    for (const melodine::ScoreBar& bar : analysis->result.music.bars) {
        if (bar.voice != voice) continue;
        const std::size_t end = analysis->bar_end_offset(bar);
        if (offset < end) return Bytes{start, end};
        start = end;
    }
    return Bytes{start, SIZE_MAX};
}

// An open-ended `bar` narrowed to what the voice's bar lines in the text
// show: from the last one before `offset` up to the first after it.
Bytes written_bar(const ScoreOutline& outline, int voice, Bytes bar, std::size_t offset) {
    for (const OutlineLine& line : outline.lines) {
        if (line.kind != LineKind::voice || line.voice != voice) continue;
        for (auto t = outline.tokens_from(line.header_end); t != outline.tokens.end() && t->start < line.end;
             ++t) {
            if (t->kind != TokenKind::bar_line) continue;
            if (t->start > offset) return {bar.first, t->start};
            bar.first = std::max<std::size_t>(bar.first, t->start);
        }
    }
    return bar;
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
    auto bar = bar_around(document.analysis(), voice - 1, at->start);
    if (!bar) return result;
    if (bar->second == SIZE_MAX) bar = written_bar(outline, voice, *bar, at->start);

    // The bar's notes and rests on the voice's lines, in order.
    for (const OutlineLine& line : outline.lines) {
        if (line.kind != LineKind::voice || line.voice != voice) continue;
        const std::size_t from = std::max(line.header_end, bar->first);
        const std::size_t to = std::min(line.end, bar->second);
        for (auto t = outline.tokens_from(from); t != outline.tokens.end() && t->start < to; ++t)
            if (sounds(t->kind))
                result.push_back(
                    {{"range", to_json(document.range_of(t->start, t->end))}, {"kind", kHighlightText}});
    }
    return result;
}

}  // namespace melo::lsp
