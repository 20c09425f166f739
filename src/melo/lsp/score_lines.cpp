/*
 * Copies the byte ranges of the compiler's numbered lines once, then converts between line numbers
 * and byte offsets; the binary search needs the ranges in ascending order.
 */
#include "melo/lsp/score_lines.h"

#include <algorithm>

#include "compiler/source_map.h"

namespace melo::lsp {

ScoreLines::ScoreLines(std::string_view text) {
    const melodine::SourceMap map(text, false);
    lines_.reserve(map.line_count());
    for (const melodine::SourceLine& l : map.lines()) lines_.push_back({l.start, l.end});
}

std::optional<ScoreLine> ScoreLines::line(uint32_t number) const {
    if (number == 0 || number > lines_.size()) return std::nullopt;
    return lines_[number - 1];
}

// The candidate is the last line that starts at or before `offset`. Its end still counts: in a
// line from 10 to 14, offset 14 is column 5.
std::optional<std::pair<uint32_t, uint32_t>> ScoreLines::locate(std::size_t offset) const {
    const auto after = std::upper_bound(lines_.begin(), lines_.end(), offset,
                                        [](std::size_t o, const ScoreLine& l) { return o < l.start; });
    if (after == lines_.begin()) return std::nullopt;
    const auto& found = *(after - 1);
    if (offset > found.end) return std::nullopt;
    return std::pair{static_cast<uint32_t>(after - lines_.begin()),
                     static_cast<uint32_t>(offset - found.start + 1)};
}

}  // namespace melo::lsp
