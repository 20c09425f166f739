#include "melo/lsp/features/folding_ranges.h"

#include <set>
#include <string_view>

namespace melo::lsp {

namespace {

bool is_voice(const OutlineLine& line) {
    return line.kind == LineKind::voice && line.voice >= 1 && line.voice <= 16;
}

// A line that holds nothing but its comment.
bool is_comment(const OutlineLine& line, std::string_view text, const LineIndex& lines) {
    if (line.kind != LineKind::blank) return false;
    const std::string_view whole =
        text.substr(lines.line_start(line.line), lines.line_end(line.line) - lines.line_start(line.line));
    const auto first = whole.find_first_not_of(" \t");
    return first != std::string_view::npos && whole[first] == ';';
}

class Folds {
public:
    void add(uint32_t first, uint32_t last, const char* kind) {
        if (last <= first || !seen_.insert({first, last}).second) return;
        ranges_.push_back({{"startLine", first}, {"endLine", last}, {"kind", kind}});
    }
    Json take() { return std::move(ranges_); }

private:
    std::set<std::pair<uint32_t, uint32_t>> seen_;
    Json ranges_ = Json::array();
};

}  // namespace

Json folding_ranges(const Document& document) {
    const auto& lines = document.outline().lines;
    Folds folds;
    // The header: from its first dot command to its last, before any voice.
    std::optional<uint32_t> header_first, header_last;
    for (const OutlineLine& line : lines) {
        if (is_voice(line)) break;
        if (line.kind == LineKind::dot_command) {
            if (!header_first) header_first = line.line;
            header_last = line.line;
        }
    }
    if (header_first) folds.add(*header_first, *header_last, "region");

    // Blocks of voice lines with nothing between them, and in each block
    // the runs of one voice.
    for (std::size_t i = 0; i < lines.size();) {
        if (!is_voice(lines[i])) {
            std::size_t end = i;
            while (end < lines.size() && is_comment(lines[end], document.text(), document.lines())) ++end;
            if (end > i + 1) folds.add(lines[i].line, lines[end - 1].line, "comment");
            i = std::max(end, i + 1);
            continue;
        }
        std::size_t end = i;
        std::set<int> voices;
        while (end < lines.size() && is_voice(lines[end])) voices.insert(lines[end++].voice);
        if (voices.size() > 1) folds.add(lines[i].line, lines[end - 1].line, "region");
        for (std::size_t run = i; run < end;) {
            std::size_t run_end = run;
            while (run_end < end && lines[run_end].voice == lines[run].voice) ++run_end;
            folds.add(lines[run].line, lines[run_end - 1].line, "region");
            run = run_end;
        }
        i = end;
    }
    return folds.take();
}

}  // namespace melo::lsp
