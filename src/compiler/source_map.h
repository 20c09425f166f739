// Where a character of a stored score line stood in the line as written:
// the reader drops comments and blanks and turns colons into bar lines,
// so the editor's column is worked out again from the score's bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace melodine {

// One line as the reader takes it: at most 159 bytes up to a line feed
// (CR LF reads as LF), the file ending at a Ctrl-Z.
struct SourceLine {
    std::string_view raw;                 // as written, without its line end
    std::string stored;                   // as the line store keeps it: a voice line's music after its header
    std::vector<uint32_t> stored_to_raw;  // per stored byte, its offset in `raw`
};

class SourceMap {
public:
    explicit SourceMap(std::string_view score);

    // Line numbers count from 1, as the compiler's do.
    const SourceLine* line(uint32_t number) const;
    // The 1-based column of the stored byte at `offset` of that line.
    std::optional<uint32_t> column(uint32_t line, uint32_t offset) const;
    std::size_t line_count() const { return lines_.size(); }

private:
    std::vector<SourceLine> lines_;
};

// The line as the store keeps it, with each byte's offset in `raw`.
void normalise_with_offsets(std::string_view raw, std::string& stored, std::vector<uint32_t>& offsets);

}  // namespace melodine
