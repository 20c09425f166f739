// The score's lines as the compiler reads and stores them, tied back to the
// file: the reader takes at most 159 bytes at a time (a longer line of the
// file is several numbered lines), drops comments and blanks and turns
// colons into bar lines, so an editor's line and column are worked out
// again from the score's bytes. Every front end that shows a place in the
// score goes through here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace melodine {

// A line after the reader's tidying, each byte with its offset in the line
// as written. A byte an offset: a read of the reader is at most 159 bytes.
struct NormalisedText {
    std::string text;              // as stored: a voice line's music after its header, upper case
    std::vector<uint8_t> offsets;  // per byte of `text`: its offset in the raw line, from 0
    int voice = -1;                // 0 for M1; -1 for a line that is no voice line
    bool header_error = false;     // an "M" line without '|', or with a voice number out of range
    std::string header;            // a voice line's header before its '|', as tidied
    std::vector<uint8_t> header_offsets;
};

// The longest line normalised: what lies past it is not read.
inline constexpr std::size_t kMaxNormalisedLine = 255;

NormalisedText normalise_with_offsets(std::string_view raw);

// One read of the reader: up to a line feed, at most 159 bytes counting a
// CR LF as one; the file ends at a Ctrl-Z. Made when asked, from where the
// reads lie.
struct SourceLine {
    std::size_t start = 0;      // byte offset of its first byte in the score
    std::size_t end = 0;        // byte offset of its end, before the line break
    uint32_t file_line = 1;     // the line of the file it is part of, from 1
    uint32_t first_column = 1;  // the file column of its first byte, from 1
    bool cut = false;           // the file's line goes on in the next read
    std::string_view raw;       // as written, without its line end
};

// A large score has a read every few dozen bytes: each is kept as its
// start and length, and the few reads that go on a file's line before
// them, or are cut, are listed apart.
class SourceMap {
public:
    // Looks at `score`, which must outlive it. Without `normalise`, the
    // tidied text is not kept (`normalised` is empty; `column` works it
    // out for the one line asked).
    explicit SourceMap(std::string_view score, bool normalise = true);

    // Line numbers count from 1, as the compiler's do.
    std::optional<SourceLine> line(uint32_t line_number) const;
    const NormalisedText& normalised(uint32_t line_number) const;
    // The 1-based column, in the compiler's line, of the stored byte at
    // `offset` of that line.
    std::optional<uint32_t> column(uint32_t line_number, uint32_t offset) const;
    std::size_t line_count() const { return starts_.size(); }
    // The number of the line that starts last at or before `offset`; 0 before the first.
    uint32_t line_at(std::size_t offset) const;

private:
    std::string_view score_;
    std::vector<std::size_t> starts_;
    std::vector<uint8_t> lengths_;     // a read is at most 159 bytes
    std::vector<uint32_t> continued_;  // reads (from 0) that go on the file line of the one before
    std::vector<uint32_t> cut_;        // reads (from 0) whose file line goes on in the next
    std::vector<NormalisedText> normalised_;
};

}  // namespace melodine
