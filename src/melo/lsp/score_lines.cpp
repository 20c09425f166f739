#include "melo/lsp/score_lines.h"

#include <algorithm>

namespace melo::lsp {

namespace {

constexpr std::size_t kReadLimit = 159;  // characters a read takes, its line feed included
constexpr char kEndOfFile = 26;          // Ctrl-Z ends the score

}  // namespace

ScoreLines::ScoreLines(std::string_view text) {
    const std::size_t size = std::min(text.find(kEndOfFile), text.size());
    std::size_t at = 0;
    while (at < size) {
        // One read: characters up to and including a line feed, at most
        // kReadLimit of them; a carriage return before a line feed is not
        // one of them.
        ScoreLine line{at, at};
        std::size_t taken = 0;
        bool ended = false;
        while (at < size && taken < kReadLimit) {
            const char c = text[at];
            if (c == '\r' && at + 1 < size && text[at + 1] == '\n') {
                line.end = at;
                at += 2;
                ended = true;
                break;
            }
            if (c == '\n') {
                line.end = at;
                ++at;
                ended = true;
                break;
            }
            ++at;
            ++taken;
        }
        if (!ended) line.end = at;
        lines_.push_back(line);
    }
}

std::optional<ScoreLine> ScoreLines::line(uint32_t number) const {
    if (number == 0 || number > lines_.size()) return std::nullopt;
    return lines_[number - 1];
}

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
