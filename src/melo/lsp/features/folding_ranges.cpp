#include "melo/lsp/features/folding_ranges.h"

#include <set>
#include <string_view>
#include <vector>

namespace melo::lsp {

namespace {

// What folding needs of a line, a few bytes for each of a large score's.
struct FoldLine {
    uint32_t line = 0;
    uint8_t voice = 0;  // 1 to 16 for a voice line; 0 for any other
    bool dot_command = false;
    bool comment = false;  // it holds nothing but its comment
};

FoldLine fold_line(const OutlineLine& line, std::string_view text, const LineIndex& lines) {
    FoldLine f;
    f.line = line.line;
    if (line.kind == LineKind::voice && line.voice >= 1 && line.voice <= 16)
        f.voice = static_cast<uint8_t>(line.voice);
    f.dot_command = line.kind == LineKind::dot_command;
    if (line.kind == LineKind::blank) {
        const std::string_view whole =
            text.substr(lines.line_start(line.line), lines.line_end(line.line) - lines.line_start(line.line));
        const auto first = whole.find_first_not_of(" \t");
        f.comment = first != std::string_view::npos && whole[first] == ';';
    }
    return f;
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
    std::vector<FoldLine> lines;
    lines.reserve(document.lines().line_count());
    document.visit_lines([&](const OutlineLine& line) {
        lines.push_back(fold_line(line, document.text(), document.lines()));
        return true;
    });
    Folds folds;
    // The header: from its first dot command to its last, before any voice.
    std::optional<uint32_t> header_first, header_last;
    for (const FoldLine& line : lines) {
        if (line.voice != 0) break;
        if (line.dot_command) {
            if (!header_first) header_first = line.line;
            header_last = line.line;
        }
    }
    if (header_first) folds.add(*header_first, *header_last, "region");

    // Blocks of voice lines with nothing between them, and in each block
    // the runs of one voice.
    for (std::size_t i = 0; i < lines.size();) {
        if (lines[i].voice == 0) {
            std::size_t end = i;
            while (end < lines.size() && lines[end].comment) ++end;
            if (end > i + 1) folds.add(lines[i].line, lines[end - 1].line, "comment");
            i = std::max(end, i + 1);
            continue;
        }
        std::size_t end = i;
        std::set<int> voices;
        while (end < lines.size() && lines[end].voice != 0) voices.insert(lines[end++].voice);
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
