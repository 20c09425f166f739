/*
 * Copies the compiler's view of a score's lines into melo's own structures and leads positions in
 * them back to the file. One file line may be cut into several pieces, each numbered as a line, so
 * LineMap keeps the file line and first column of every piece.
 */
#include "melo/score_lines.h"

#include "compiler/source_map.h"

namespace melo {

std::vector<ScoreLine> read_score_lines(std::string_view bytes) {
    const melodine::SourceMap map(bytes, false);
    std::vector<ScoreLine> lines;
    lines.reserve(map.line_count());
    for (const melodine::SourceLine& l : map.lines()) {
        ScoreLine line;
        line.number = static_cast<uint32_t>(lines.size() + 1);
        line.file_line = l.file_line;
        line.first_column = l.first_column;
        line.raw = std::string(l.raw);
        line.cut = l.cut;
        lines.push_back(std::move(line));
    }
    return lines;
}

NormalisedLine normalise_line(std::string_view raw) {
    const melodine::NormalisedText n = melodine::normalise_with_offsets(raw);
    NormalisedLine out;
    out.text = n.text;
    // Offsets count from 0, columns from 1.
    for (const uint32_t at : n.offsets) out.columns.push_back(at + 1);
    out.voice = n.voice;
    out.header_error = n.header_error;
    out.header = n.header;
    for (const uint32_t at : n.header_offsets) out.header_columns.push_back(at + 1);
    // 0 says there is no header, as real columns start at 1.
    out.header_column = out.header_columns.empty() ? 0 : out.header_columns.front();
    return out;
}

LineMap::LineMap(const std::vector<ScoreLine>& lines) {
    for (const ScoreLine& l : lines) {
        file_line_.push_back(l.file_line);
        first_column_.push_back(l.first_column);
    }
}

void LineMap::to_file(uint32_t line, uint32_t column, uint32_t& file_line, uint32_t& file_column) const {
    file_line = line;
    file_column = column;
    if (line == 0 || line > file_line_.size()) return;
    file_line = file_line_[line - 1];
    // Both columns count from 1, hence the - 1: column 3 of a piece starting at file column 81 is
    // 3 + 81 - 1 = 83.
    if (column != 0) file_column = column + first_column_[line - 1] - 1;
}

}  // namespace melo
