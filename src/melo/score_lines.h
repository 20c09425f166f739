// The score's lines as the compiler numbers them (compiler/source_map.h), in
// the shape melo's findings use: each tied to the line and column of the
// file where it stands, and normalised with the column of every character.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace melo {

struct ScoreLine {
    uint32_t number = 0;        // as the compiler counts, from 1
    uint32_t file_line = 0;     // the line of the file, from 1
    uint32_t first_column = 1;  // the file column of the piece's first character
    std::string raw;            // the piece, without its line feed
    bool cut = false;           // the file line goes on in the next piece
};

std::vector<ScoreLine> read_score_lines(std::string_view bytes);

// A line after the compiler's tidying: comment cut, blanks squeezed, the
// colons and blanks next to marks handled, the voice header taken off.
struct NormalisedLine {
    std::string text;               // what is stored (upper case for a voice)
    std::vector<uint32_t> columns;  // per character of text: its column in the piece, from 1
    int voice = -1;                 // 0 for M1; -1 for a header line
    bool header_error = false;      // an "M" line without '|' or with a bad number
    std::string header;             // the voice header before its '|', as tidied
    uint32_t header_column = 0;     // where the header starts in the piece
    std::vector<uint32_t> header_columns;
};

NormalisedLine normalise_line(std::string_view raw);

// Maps the compiler's line numbers back to the file.
class LineMap {
public:
    explicit LineMap(const std::vector<ScoreLine>& lines);
    // The file line and column of a compiler line and a column in it (0:
    // none); unknown lines are kept as they are.
    void to_file(uint32_t line, uint32_t column, uint32_t& file_line, uint32_t& file_column) const;

private:
    std::vector<uint32_t> file_line_, first_column_;  // by compiler line - 1
};

}  // namespace melo
