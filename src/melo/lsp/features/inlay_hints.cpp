#include "melo/lsp/features/inlay_hints.h"

namespace melo::lsp {

namespace {

// An editor shows a screenful; a huge score's answer stays small.
constexpr std::size_t kMaxHints = 5000;

}  // namespace

Json inlay_hints(const Document& document, const Range& range) {
    Json hints = Json::array();
    const Analysis* analysis = document.analysis();
    if (analysis == nullptr || !analysis->result.places) return hints;
    const std::size_t from = document.lines().offset_of(range.start);
    const std::size_t to = document.lines().offset_of(range.end);
    for (const melodine::ScoreBar& bar : analysis->result.music.bars) {
        if (bar.line == 0) continue;
        // A last bar without its '|' (SIZE_MAX) falls outside any range.
        const std::size_t at = analysis->bar_end_offset(bar);
        if (at < from || at >= to) continue;
        hints.push_back({{"position", to_json(document.lines().position_of(at))},
                         {"label", std::to_string(bar.number)},
                         {"tooltip", "end of bar " + std::to_string(bar.number) + " of M" +
                                         std::to_string(bar.voice + 1)},
                         {"paddingLeft", true}});
        if (hints.size() == kMaxHints) break;
    }
    return hints;
}

}  // namespace melo::lsp
