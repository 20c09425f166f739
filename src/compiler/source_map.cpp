#include "compiler/source_map.h"

#include <algorithm>
#include <cstring>

#include "compiler/read/reader.h"
#include "compiler/read/text.h"

namespace melodine {
namespace {

constexpr std::size_t kReadLimit = 159;
constexpr char kEndOfFile = 26;

// A blank to the tidying: a space or a control byte.
bool blank(char c) { return static_cast<unsigned char>(c) <= ' '; }
bool digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

namespace {

// Where each byte of a tidied line stands in the line as written: the
// tidying drops blanks and the comment and nothing else, so every other
// byte is kept, in order, and a blank where the tidied text has one.
// Returns how many were found: all, unless `tidied` is not of `raw`.
std::size_t align(std::string_view raw, std::string_view tidied, uint8_t* at) {
    // Apart from `at`: its bytes may alias any text.
    const char* const r = raw.data();
    const char* const t = tidied.data();
    const std::size_t r_size = raw.size(), t_size = tidied.size();
    std::size_t i = 0;
    for (std::size_t j = 0; i < t_size && j < r_size; ++j) {
        if (blank(r[j]) && t[i] != ' ') continue;
        at[i++] = static_cast<uint8_t>(j);
    }
    return i;
}

// Where a stored line's text begins in the line as written: past a voice
// header, up to the first bar line or colon outside brackets.
std::size_t music_start(std::string_view raw) {
    std::size_t at = 0;
    while (at < raw.size() && blank(raw[at])) ++at;
    if (at == raw.size() || (raw[at] != 'M' && raw[at] != 'm')) return 0;
    bool bracket = false;
    while (at < raw.size() && !(raw[at] == '|' || (raw[at] == ':' && !bracket))) {
        if (raw[at] == '[') bracket = true;
        if (raw[at] == ']') bracket = false;
        ++at;
    }
    return at + 1;
}

}  // namespace

// The reader's own tidying on a copy of the line, then its voice header
// split off as the line store does it.
void normalise_with_offsets(std::string_view raw, NormalisedText& out) {
    out.text.clear();
    out.offsets.clear();
    out.voice = -1;
    out.header_error = false;
    out.header.clear();
    out.header_offsets.clear();
    raw = raw.substr(0, kMaxNormalisedLine);
    char line[kMaxNormalisedLine + 17];  // room for the tidying's 16-byte tests past the end
    std::memcpy(line, raw.data(), raw.size());
    std::memset(line + raw.size(), 0, 17);
    const std::size_t n = normalise_line(line, raw.size());
    if (n == 0) return;
    uint8_t at[kMaxNormalisedLine];
    align(raw, std::string_view(line, n), at);
    std::size_t from = 0;
    if (line[0] == 'M' || line[0] == 'm') {
        const auto* bar = static_cast<const char*>(std::memchr(line, '|', n));
        const std::size_t header = bar != nullptr ? static_cast<std::size_t>(bar - line) : n;
        out.header.assign(line, header);
        out.header_offsets.assign(at, at + header);
        if (bar == nullptr) {
            out.header_error = true;
            return;
        }
        const int32_t number = read_decimal(out.header.c_str() + 1);
        if (number < 0 || number > 16) {
            out.header_error = true;
            return;
        }
        out.voice = number - 1;
        from = header + 1;
        to_upper(line + from, n - from);
    }
    out.text.assign(line + from, n - from);
    out.offsets.assign(at + from, at + n);
}

NormalisedText normalise_with_offsets(std::string_view raw) {
    NormalisedText out;
    normalise_with_offsets(raw, out);
    return out;
}

LineSort sort_of(const NormalisedText& t) {
    if (t.header_error) return LineSort::header_error;
    if (t.voice >= 0) {
        const bool number_alone =
            t.header.size() > 1 && std::all_of(t.header.begin() + 1, t.header.end(), digit);
        return number_alone ? LineSort::voice : LineSort::voice_header;
    }
    if (t.text.empty()) return t.header.empty() ? LineSort::empty : LineSort::other;
    return t.text[0] == '.' ? LineSort::dot : LineSort::other;
}

namespace {

struct Sorted {
    LineSort sort;
    int voice;
};

// A read's sort from its first bytes: "M1|" to "M16|" (or a colon for the
// bar) is a plain voice line; a line that starts with anything but an 'M'
// is never one. Any other 'M' line is tidied.
Sorted sort_read(std::string_view raw) {
    std::size_t i = 0;
    while (i < raw.size() && blank(raw[i])) ++i;
    if (i == raw.size() || raw[i] == ';') return {LineSort::empty, -1};
    if (raw[i] == '.') return {LineSort::dot, -1};
    if (raw[i] != 'M' && raw[i] != 'm') return {LineSort::other, -1};
    std::size_t j = i + 1;
    int number = 0;
    while (j < raw.size() && j < i + 3 && digit(raw[j])) number = number * 10 + (raw[j++] - '0');
    if (j > i + 1 && j < raw.size() && (raw[j] == '|' || raw[j] == ':') && number >= 1 && number <= 16)
        return {LineSort::voice, number - 1};
    const NormalisedText t = normalise_with_offsets(raw);
    return {sort_of(t), t.voice};
}

}  // namespace

SourceMap::SourceMap(std::string_view score)
    : score_(score), size_(std::min(score.find(kEndOfFile), score.size())) {
    // One pass: each line found, its reads sorted while its bytes are at hand.
    for (std::size_t start = 0;;) {
        const auto line = static_cast<uint32_t>(file_starts_.size());
        file_starts_.push_back(start);
        const auto* feed =
            static_cast<const char*>(std::memchr(score.data() + start, '\n', score.size() - start));
        const std::size_t end =
            feed != nullptr ? static_cast<std::size_t>(feed - score.data()) : score.size();
        if (start < size_) add_reads(line, start, end);
        if (feed == nullptr) break;
        start = end + 1;
    }
}

void SourceMap::add_reads(uint32_t line, std::size_t start, std::size_t feed) {
    const bool broken = feed < size_;
    std::size_t end = broken ? feed : size_;
    if (broken && end > start && score_[end - 1] == '\r') --end;
    // A read of 159 bytes before a line break leaves the break a read of its own.
    const std::size_t length = end - start;
    const auto reads =
        static_cast<uint32_t>(broken ? length / kReadLimit + 1 : (length + kReadLimit - 1) / kReadLimit);
    if (reads > 1) long_lines_.push_back({line, static_cast<uint32_t>(sorts_.size()), reads});
    for (uint32_t piece = 0; piece < reads; ++piece) {
        const std::size_t from = start + piece * kReadLimit;
        const Sorted s = sort_read(score_.substr(from, std::min(from + kReadLimit, end) - from));
        sorts_.push_back({static_cast<uint8_t>(s.sort), static_cast<uint8_t>(s.voice + 1)});
    }
}

std::size_t SourceMap::read_end(uint32_t file_line) const {
    // A line break past a Ctrl-Z ends nothing that is read.
    return std::min(file_line_end(file_line + 1), size_);
}

SourceMap::ReadPlace SourceMap::place_of_read(uint32_t read) const {
    if (long_lines_.empty()) return {read, 0};
    const auto after = std::upper_bound(long_lines_.begin(), long_lines_.end(), read,
                                        [](uint32_t r, const LongLine& l) { return r < l.first_read; });
    if (after == long_lines_.begin()) return {read, 0};
    const LongLine& l = *(after - 1);
    if (read < l.first_read + l.reads) return {l.file_line, read - l.first_read};
    return {l.file_line + 1 + (read - l.first_read - l.reads), 0};
}

uint32_t SourceMap::first_read_of(uint32_t file_line) const {
    const auto after = std::upper_bound(long_lines_.begin(), long_lines_.end(), file_line,
                                        [](uint32_t f, const LongLine& l) { return f < l.file_line; });
    if (after == long_lines_.begin()) return file_line;
    const LongLine& l = *(after - 1);
    if (l.file_line == file_line) return l.first_read;
    return l.first_read + l.reads + (file_line - l.file_line - 1);
}

std::string_view SourceMap::raw_of(ReadPlace p) const {
    const std::size_t start = file_starts_[p.file_line] + std::size_t{p.piece} * kReadLimit;
    return score_.substr(start, std::min(start + kReadLimit, read_end(p.file_line)) - start);
}

std::optional<SourceLine> SourceMap::line(uint32_t line_number) const {
    if (line_number < 1 || line_number > sorts_.size()) return std::nullopt;
    const ReadPlace p = place_of_read(line_number - 1);
    const std::size_t end = read_end(p.file_line);
    SourceLine l;
    l.start = file_starts_[p.file_line] + std::size_t{p.piece} * kReadLimit;
    l.end = std::min(l.start + kReadLimit, end);
    l.raw = score_.substr(l.start, l.end - l.start);
    l.cut = l.start + kReadLimit < end;
    l.file_line = p.file_line + 1;
    l.first_column = 1 + p.piece * static_cast<uint32_t>(kReadLimit);
    return l;
}

NormalisedText SourceMap::normalised(uint32_t line_number) const {
    NormalisedText out;
    normalised(line_number, out);
    return out;
}

void SourceMap::normalised(uint32_t line_number, NormalisedText& into) const {
    const std::optional<SourceLine> l = line(line_number);
    normalise_with_offsets(l ? l->raw : std::string_view(), into);
}

LineSort SourceMap::sort(uint32_t line_number) const {
    if (line_number < 1 || line_number > sorts_.size()) return LineSort::empty;
    return static_cast<LineSort>(sorts_[line_number - 1].sort);
}

int SourceMap::voice(uint32_t line_number) const {
    if (line_number < 1 || line_number > sorts_.size()) return -1;
    return sorts_[line_number - 1].voice - 1;
}

uint32_t SourceMap::line_at(std::size_t offset) const {
    if (sorts_.empty()) return 0;
    const uint32_t file_line = file_line_at(offset) - 1;
    const uint32_t first = first_read_of(file_line);
    const auto count = static_cast<uint32_t>(sorts_.size());
    if (first >= count) return count;
    // Its reads start every 159 bytes.
    const uint32_t reads = std::min(first_read_of(file_line + 1), count) - first;
    const auto piece = static_cast<uint32_t>((offset - file_starts_[file_line]) / kReadLimit);
    return first + std::min(piece, reads - 1) + 1;
}

std::optional<uint32_t> SourceMap::stored_column(uint32_t line_number, std::string_view stored,
                                                 uint32_t index) const {
    StoredWalk walk;
    return stored_column(line_number, stored, index, walk);
}

std::optional<uint32_t> SourceMap::stored_column(uint32_t line_number, std::string_view stored,
                                                 uint32_t index, StoredWalk& walk) const {
    if (index >= stored.size()) return std::nullopt;
    if (walk.line != line_number || index < walk.index) {
        if (line_number < 1 || line_number > sorts_.size()) return std::nullopt;
        const std::string_view raw = raw_of(place_of_read(line_number - 1));
        walk = {line_number, 0, music_start(raw), raw};
    }
    // As align lines them up; a run of bytes stored as written is passed
    // over 8 at a time.
    const std::string_view raw = walk.raw;
    while (walk.index + 8 <= index && walk.at + 8 <= raw.size() &&
           std::memcmp(raw.data() + walk.at, stored.data() + walk.index, 8) == 0) {
        walk.at += 8;
        walk.index += 8;
    }
    for (; walk.at < raw.size(); ++walk.at) {
        if (blank(raw[walk.at]) && stored[walk.index] != ' ') continue;
        if (walk.index == index) return static_cast<uint32_t>(walk.at + 1);
        ++walk.index;
    }
    return std::nullopt;
}

std::vector<uint32_t> SourceMap::continued_lines() const {
    std::vector<uint32_t> out;
    for (const LongLine& l : long_lines_)
        for (uint32_t piece = 1; piece < l.reads; ++piece) out.push_back(l.first_read + piece + 1);
    return out;
}

std::vector<uint32_t> SourceMap::cut_lines() const {
    std::vector<uint32_t> out;
    for (const LongLine& l : long_lines_)
        for (uint32_t n = l.first_read + 1; n < l.first_read + l.reads; ++n)
            if (line(n)->cut) out.push_back(n);
    return out;
}

uint32_t SourceMap::file_line_at(std::size_t offset) const {
    return static_cast<uint32_t>(file_starts_.count_to(offset));
}

std::size_t SourceMap::file_line_start(uint32_t file_line) const {
    if (file_line == 0) return 0;
    return file_line > file_starts_.size() ? score_.size() : file_starts_[file_line - 1];
}

std::size_t SourceMap::file_line_end(uint32_t file_line) const {
    if (file_line == 0 || file_line >= file_starts_.size()) return score_.size();
    // Before the line feed that starts the next, and a CR before it.
    const std::size_t feed = file_starts_[file_line] - 1;
    return feed > file_starts_[file_line - 1] && score_[feed - 1] == '\r' ? feed - 1 : feed;
}

}  // namespace melodine
