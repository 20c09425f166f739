// Where a place of the score lies, told three ways: the compiler's line
// and column (it reads at most 159 bytes at a time, so a longer line of
// the file is several numbered lines), the file's line and column, and
// the byte offset. Columns of the file count characters: UTF-8 sequences
// when the whole score is valid UTF-8, else one byte a character, as an
// editor decodes the file. Every face that shows a place asks here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/source_map.h"

namespace melodine {

// No overlong forms, no surrogates, nothing above U+10FFFF.
bool valid_utf8(std::string_view s);

// A place in the file. `line` 0: no place (a diagnostic of no line).
struct FilePlace {
    uint32_t line = 0;       // from 1
    uint32_t column = 0;     // from 1, in characters; 0 for the whole line
    std::size_t offset = 0;  // of the character's first byte (of the line when column is 0)
    bool operator==(const FilePlace&) const = default;
};

// A place as the compiler counts it.
struct CompilerPlace {
    uint32_t line = 0;    // from 1
    uint32_t column = 0;  // from 1, in bytes of the line as read
    bool operator==(const CompilerPlace&) const = default;
};

// A change to the score's text: the bytes from `from` to `to` become `text`.
struct TextEdit {
    FilePlace from, to;
    std::string text;
};

class ScorePlaces {
public:
    // Keeps its own copy of the score.
    explicit ScorePlaces(std::string_view score);
    // The same, sharing the caller's text (a large score is not copied).
    explicit ScorePlaces(std::shared_ptr<const std::string> score);
    ScorePlaces(const ScorePlaces&) = delete;
    ScorePlaces& operator=(const ScorePlaces&) = delete;

    std::string_view text() const { return text_; }
    // The whole score is valid UTF-8: columns count its sequences.
    bool utf8() const { return utf8_; }

    // The compiler's line and column (0: the line's start) in the file.
    FilePlace file_place(uint32_t line, uint32_t column) const;
    FilePlace file_place(CompilerPlace p) const { return file_place(p.line, p.column); }
    // The character that holds the byte at `offset`; the end of the text
    // past it.
    FilePlace place_of_offset(std::size_t offset) const;
    // The byte offset of a file line and character column; a column past
    // the line's end is its end, a line past the last the text's end.
    std::size_t offset_of(uint32_t file_line, uint32_t column) const;
    // The byte offset of the compiler's line and column (0: the line's start).
    std::size_t compiler_offset(uint32_t line, uint32_t column) const;
    // The compiler's line and column of the byte at `offset`; none for a
    // line break or past the text.
    std::optional<CompilerPlace> compiler_place(std::size_t offset) const;
    // The compiler's column of byte `index` of `stored`, the line's text as
    // the interpreter reads it (after the tidying and the voice header).
    std::optional<uint32_t> stored_column(uint32_t line, std::string_view stored, uint32_t index) const {
        return map_.stored_column(line, stored, index);
    }
    // The same, going on from where `walk` last found one.
    std::optional<uint32_t> stored_column(uint32_t line, std::string_view stored, uint32_t index,
                                          StoredWalk& walk) const {
        return map_.stored_column(line, stored, index, walk);
    }
    // The bytes of the character at `offset` (1 outside a valid sequence).
    std::size_t character_bytes(std::size_t offset) const;

    // The compiler's lines, each with where it lies; its tidied text is
    // worked out when asked, its sort and voice are known at once.
    std::optional<SourceLine> line(uint32_t number) const { return map_.line(number); }
    NormalisedText normalised(uint32_t number) const { return map_.normalised(number); }
    void normalised(uint32_t number, NormalisedText& into) const { map_.normalised(number, into); }
    LineSort sort(uint32_t number) const { return map_.sort(number); }
    int voice(uint32_t number) const { return map_.voice(number); }
    std::size_t line_count() const { return map_.line_count(); }
    // The lines cut at 159 bytes, whose file line goes on in the next.
    std::vector<uint32_t> cut_lines() const { return map_.cut_lines(); }
    uint32_t file_line_count() const { return map_.file_line_count(); }
    // Where a file line starts and ends (before its line break).
    std::size_t file_line_start(uint32_t file_line) const { return map_.file_line_start(file_line); }
    std::size_t file_line_end(uint32_t file_line) const { return map_.file_line_end(file_line); }

private:
    uint32_t columns_between(std::size_t from, std::size_t to) const;
    uint32_t first_character(uint32_t line, const SourceLine& l) const;

    std::shared_ptr<const std::string> owner_;
    std::string_view text_;  // owner_'s
    bool utf8_ = false;
    SourceMap map_;
    // The file column of the first character of each compiler line that
    // goes on a file line cut before it, in a score of UTF-8 (of any
    // other, its byte column).
    std::vector<std::pair<uint32_t, uint32_t>> continued_columns_;
};

}  // namespace melodine
