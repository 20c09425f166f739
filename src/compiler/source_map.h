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

#include "compiler/line_starts.h"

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
// The same into `out`, whose buffers are used again: for a walk over many lines.
void normalise_with_offsets(std::string_view raw, NormalisedText& out);

// What a line is once tidied, told from its first bytes without tidying
// it whole (the few it cannot tell are tidied).
enum class LineSort : uint8_t {
    empty,         // nothing is left: blanks, a comment
    dot,           // a dot command: no voice line, its text starts with '.'
    voice,         // a voice line whose header is its 'M' and number alone
    voice_header,  // a voice line with more in its header
    header_error,  // an "M" line without '|', or with a number out of range
    other,         // anything else (a header line, "M0|5")
};
LineSort sort_of(const NormalisedText& t);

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

// Where the columns of a line's stored bytes were last looked for: each
// one asked further on goes on from there (a voice's bar lines come so).
struct StoredWalk {
    uint32_t line = 0;  // 0: none yet
    uint32_t index = 0;
    std::size_t at = 0;  // in `raw`: where byte `index` stands, or where to look for it
    std::string_view raw;
};

// The reads follow from where the file's lines start: a file line takes one
// read, or one for every 159 bytes and one more; only the few longer lines
// are listed. Nothing of a line's tidied text is kept: it is worked out for
// the line asked, and each read keeps only its sort.
class SourceMap {
public:
    // Looks at `score`, which must outlive it.
    explicit SourceMap(std::string_view score);

    // Line numbers count from 1, as the compiler's do.
    std::optional<SourceLine> line(uint32_t line_number) const;
    // The line's tidied text, with each byte's offset; empty for no line.
    NormalisedText normalised(uint32_t line_number) const;
    void normalised(uint32_t line_number, NormalisedText& into) const;  // into `into`'s buffers
    LineSort sort(uint32_t line_number) const;
    // The voice of a voice line (0 for M1), else -1.
    int voice(uint32_t line_number) const;
    // The 1-based column, in the compiler's line, of byte `index` of
    // `stored`, that line's text as the line store holds it (tidied, after
    // a voice's header).
    std::optional<uint32_t> stored_column(uint32_t line_number, std::string_view stored,
                                          uint32_t index) const;
    // The same, going on from `walk` where it can.
    std::optional<uint32_t> stored_column(uint32_t line_number, std::string_view stored, uint32_t index,
                                          StoredWalk& walk) const;
    std::size_t line_count() const { return sorts_.size(); }
    // The number of the line that starts last at or before `offset`; 0 before the first.
    uint32_t line_at(std::size_t offset) const;

    // The numbers of the lines that go on a file line begun before them,
    // and of those cut (`SourceLine::cut`).
    std::vector<uint32_t> continued_lines() const;
    std::vector<uint32_t> cut_lines() const;

    // The file's lines, from 1: where each starts, and ends before its line break.
    uint32_t file_line_count() const { return static_cast<uint32_t>(file_starts_.size()); }
    // The file line that holds `offset` (the last past the text).
    uint32_t file_line_at(std::size_t offset) const;
    std::size_t file_line_start(uint32_t file_line) const;
    std::size_t file_line_end(uint32_t file_line) const;

private:
    // A file line of more than one read.
    struct LongLine {
        uint32_t file_line;   // from 0
        uint32_t first_read;  // from 0
        uint32_t reads;
    };
    // Where a read lies: its file line (from 0) and its piece of that line.
    struct ReadPlace {
        uint32_t file_line;
        uint32_t piece;
    };
    // The reads of file line `line` (from 0), which starts at `start` and
    // runs to the line feed at `feed` (or the text's end).
    void add_reads(uint32_t line, std::size_t start, std::size_t feed);
    ReadPlace place_of_read(uint32_t read) const;
    uint32_t first_read_of(uint32_t file_line) const;
    // The bytes of the read at `p`, without the rest of a SourceLine.
    std::string_view raw_of(ReadPlace p) const;
    // Where the reads of a file line (from 0) end: before its line break,
    // or at the end of what is read.
    std::size_t read_end(uint32_t file_line) const;

    std::string_view score_;
    std::size_t size_ = 0;  // what is read: up to the first Ctrl-Z
    LineStarts file_starts_;
    std::vector<LongLine> long_lines_;
    // One a read: its sort, and for a voice line the voice + 1.
    struct ReadSort {
        uint8_t sort : 3;   // a LineSort
        uint8_t voice : 5;  // 0 for no voice
    };
    std::vector<ReadSort> sorts_;
};

}  // namespace melodine
