/*
 * Turns places of a score into one another over a SourceMap of its text. The constructor settles
 * once whether the text is UTF-8, and that flag decides whether file columns are counted in
 * characters or in bytes. It also works out the starting column of each later piece of a cut line,
 * which file_place looks up instead of counting from the line's start. The queries only read this
 * state.
 */
#include "compiler/score_places.h"

#include <algorithm>
#include <cstring>

namespace melodine {
namespace {

bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the UTF-8 sequence at `at`, or 0 when none is there: no
// overlong forms, no surrogates, nothing above U+10FFFF.
std::size_t sequence_at(std::string_view s, std::size_t at) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char c = b(at);
    if (c < 0x80) return 1;
    std::size_t n = 0;
    // Bounds of the second byte, which four lead bytes narrow: E0 80 80 would be an overlong
    // U+0000, ED A0 80 is the surrogate U+D800, and F4 90 80 80 is U+110000.
    unsigned char low = 0x80, high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0) low = 0xA0;
        if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0) low = 0x90;
        if (c == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is refused before its missing bytes are read.
    if (at + n > s.size()) return 0;
    if (b(at + 1) < low || b(at + 1) > high) return 0;
    for (std::size_t i = 2; i < n; ++i)
        if (!continuation(b(at + i))) return 0;
    return n;
}

}  // namespace

bool valid_utf8(std::string_view s) {
    for (std::size_t at = 0; at < s.size();) {
        // Plain ASCII runs are the common case: eight bytes at a time.
        while (at + 8 <= s.size()) {
            uint64_t word = 0;
            std::memcpy(&word, s.data() + at, sizeof word);
            // A high bit in any of the eight ends the run; the ASCII before it then goes through
            // sequence_at one byte a turn.
            if ((word & 0x8080808080808080ULL) != 0) break;
            at += 8;
        }
        // The run may stop exactly at the end, where sequence_at has no byte to read.
        if (at >= s.size()) break;
        const std::size_t n = sequence_at(s, at);
        if (n == 0) return false;
        at += n;
    }
    return true;
}

ScorePlaces::ScorePlaces(std::string_view score) : ScorePlaces(std::make_shared<const std::string>(score)) {}

ScorePlaces::ScorePlaces(std::shared_ptr<const std::string> score)
    : owner_(std::move(score)), text_(*owner_), utf8_(valid_utf8(text_)), map_(text_) {
    if (!utf8_) return;
    // The lines come in rising order, so a third piece finds the second's column already in the
    // table, and the table is sorted for the search in first_character.
    for (const uint32_t n : map_.continued_lines()) {
        // A read that goes on a cut line: its column follows the piece before.
        const SourceLine l = *map_.line(n);
        const SourceLine before = *map_.line(n - 1);
        const uint32_t prior = first_character(n - 1, before);
        // The range leaves out the first byte of the piece before and takes in the first of this
        // one: 159 bytes that open with one two-byte character hold 158 characters, so the next
        // starts at 1 + 158 = column 159.
        continued_columns_.emplace_back(n, prior + columns_between(before.start + 1, l.start + 1));
    }
}

uint32_t ScorePlaces::first_character(uint32_t line, const SourceLine& l) const {
    if (l.first_column == 1 || !utf8_) return l.first_column;
    // 0 sorts before any column, so the search lands on the line's own entry if there is one.
    const auto found = std::lower_bound(continued_columns_.begin(), continued_columns_.end(),
                                        std::pair<uint32_t, uint32_t>{line, 0});
    return found != continued_columns_.end() && found->first == line ? found->second : l.first_column;
}

uint32_t ScorePlaces::columns_between(std::size_t from, std::size_t to) const {
    if (!utf8_) return static_cast<uint32_t>(to - from);
    uint32_t n = 0;
    for (std::size_t i = from; i < to && i < text_.size(); ++i)
        if (!continuation(static_cast<unsigned char>(text_[i]))) ++n;
    return n;
}

FilePlace ScorePlaces::file_place(uint32_t line, uint32_t column) const {
    const std::optional<SourceLine> l = map_.line(line);
    if (!l) {
        if (line == 0) return {};
        return place_of_offset(text_.size());
    }
    if (column == 0) return {l->file_line, 0, l->start};
    const std::size_t offset = std::min<std::size_t>(l->start + column - 1, l->end);
    // The character that holds the byte: a column inside a sequence is its lead's.
    // (A cut line may leave the lead byte in the read before.)
    std::size_t lead = offset;
    while (utf8_ && lead > 0 && lead < text_.size() && continuation(static_cast<unsigned char>(text_[lead])))
        --lead;
    // In a line that starts at byte 100 with a two-byte character, column 2 is byte 101: lead goes
    // back to 100, no lead byte is counted, and the column stays 1.
    return {l->file_line, first_character(line, *l) + columns_between(l->start + 1, offset + 1), lead};
}

FilePlace ScorePlaces::place_of_offset(std::size_t offset) const {
    offset = std::min(offset, text_.size());
    const uint32_t line = map_.file_line_at(offset);
    const std::size_t start = map_.file_line_start(line);
    // An offset on the LF of a CR LF is drawn back to the CR: with "ab" starting at byte 10,
    // offset 13 gives byte 12, column 3.
    std::size_t lead = std::min(offset, map_.file_line_end(line));
    while (utf8_ && lead > start && lead < text_.size() &&
           continuation(static_cast<unsigned char>(text_[lead])))
        --lead;
    return {line, columns_between(start, lead) + 1, lead};
}

std::size_t ScorePlaces::offset_of(uint32_t file_line, uint32_t column) const {
    if (file_line == 0) return 0;
    if (file_line > map_.file_line_count()) return text_.size();
    const std::size_t end = map_.file_line_end(file_line);
    std::size_t at = map_.file_line_start(file_line);
    for (uint32_t c = 1; c < column && at < end; ++c) at += character_bytes(at);
    return std::min(at, end);
}

std::size_t ScorePlaces::compiler_offset(uint32_t line, uint32_t column) const {
    const std::optional<SourceLine> l = map_.line(line);
    if (!l) return line == 0 ? 0 : text_.size();
    return column == 0 ? l->start : std::min<std::size_t>(l->start + column - 1, l->end);
}

std::optional<CompilerPlace> ScorePlaces::compiler_place(std::size_t offset) const {
    const uint32_t number = map_.line_at(offset);
    if (number == 0) return std::nullopt;
    const SourceLine l = *map_.line(number);
    if (offset > l.end) return std::nullopt;
    return CompilerPlace{number, static_cast<uint32_t>(offset - l.start + 1)};
}

std::size_t ScorePlaces::character_bytes(std::size_t offset) const {
    if (!utf8_ || offset >= text_.size()) return 1;
    const std::size_t n = sequence_at(text_, offset);
    // An offset inside a sequence counts as one byte, so the result is never 0.
    return n == 0 ? 1 : n;
}

}  // namespace melodine
