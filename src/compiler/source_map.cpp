#include "compiler/source_map.h"

#include <algorithm>

#include "compiler/read/text.h"

namespace melodine {
namespace {

constexpr std::size_t kReadLimit = 159;
constexpr char kEndOfFile = 26;

// The marks a blank before them goes for, and those it goes after.
bool drops_blank_before(char c) {
    switch (c) {
        case 'T':
        case '-':
        case '.':
        case '/':
        case '^':
        case '=':
        case '|': return true;
        default: return false;
    }
}
bool drops_blank_after(char c) {
    switch (c) {
        case '~':
        case '@':
        case '#':
        case '=':
        case '|': return true;
        default: return false;
    }
}

}  // namespace

// In place over one small buffer: no line here is longer than a read of
// the reader, so the whole score's lines cost no allocation but their own.
NormalisedText normalise_with_offsets(std::string_view raw) {
    raw = raw.substr(0, kMaxNormalisedLine);
    char c[kMaxNormalisedLine];
    uint8_t at[kMaxNormalisedLine];
    std::size_t n = 0;
    // Up to a comment: control bytes are blanks; blanks at the ends go,
    // runs of blanks shrink to one.
    for (std::size_t i = 0; i < raw.size() && raw[i] != ';'; ++i) {
        const auto byte = static_cast<unsigned char>(raw[i]);
        const char ch = byte < 32 ? ' ' : static_cast<char>(byte);
        if (ch == ' ' && (n == 0 || c[n - 1] == ' ')) continue;
        c[n] = ch;
        at[n++] = static_cast<uint8_t>(i);
    }
    while (n > 0 && c[n - 1] == ' ') --n;
    NormalisedText out;
    if (n == 0) return out;
    if (c[0] != '.') {
        // Colons outside brackets are bar lines; a blank next to a mark goes,
        // decided on the line as it stands after the colons.
        bool bracket = false;
        for (std::size_t i = 0; i < n; ++i) {
            if (bracket) {
                if (c[i] == ']') bracket = false;
            } else if (c[i] == '[') {
                bracket = true;
            } else if (c[i] == ':') {
                c[i] = '|';
            }
        }
        std::size_t kept = 0;
        char previous = '\0';  // as it stood before this pass
        for (std::size_t i = 0; i < n; ++i) {
            const char here = c[i];
            const char next = i + 1 < n ? c[i + 1] : '\0';
            const bool drop = here == ' ' && (drops_blank_before(next) || drops_blank_after(previous));
            previous = here;
            if (drop) continue;
            c[kept] = here;
            at[kept++] = at[i];
        }
        n = kept;
    }
    std::size_t from = 0;
    if (c[0] == 'M' || c[0] == 'm') {
        std::size_t bar = 0;
        while (bar < n && c[bar] != '|') ++bar;
        out.header.assign(c, bar);
        out.header_offsets.assign(at, at + bar);
        if (bar == n) {
            out.header_error = true;
            return out;
        }
        const int32_t number = read_decimal(out.header.c_str() + 1);
        if (number < 0 || number > 16) {
            out.header_error = true;
            return out;
        }
        out.voice = number - 1;
        from = bar + 1;
    }
    out.text.assign(c + from, n - from);
    if (from != 0)
        for (char& ch : out.text)
            if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
    out.offsets.assign(at + from, at + n);
    return out;
}

namespace {

bool listed(const std::vector<uint32_t>& sorted, uint32_t index) {
    return std::binary_search(sorted.begin(), sorted.end(), index);
}

}  // namespace

SourceMap::SourceMap(std::string_view score, bool normalise) : score_(score) {
    const std::size_t size = std::min(score.find(kEndOfFile), score.size());
    // At most a read a line and one more for every 159 bytes: room for all
    // at once, where growing would copy them and leave up to as much unused.
    const std::size_t most = static_cast<std::size_t>(std::count(
                                 score.begin(), score.begin() + static_cast<std::ptrdiff_t>(size), '\n')) +
                             size / kReadLimit + 1;
    starts_.reserve(most);
    lengths_.reserve(most);
    if (normalise) normalised_.reserve(most);
    std::size_t at = 0;
    bool going_on = false;  // the read before ended without a line break
    while (at < size) {
        const std::size_t start = at;
        std::size_t end = 0;
        std::size_t taken = 0;
        bool ended = false;
        while (at < size && taken < kReadLimit) {
            const char c = score[at];
            const bool crlf = c == '\r' && at + 1 < size && score[at + 1] == '\n';
            if (c == '\n' || crlf) {
                end = at;
                at += crlf ? 2 : 1;
                ended = true;
                break;
            }
            ++at;
            ++taken;
        }
        const auto index = static_cast<uint32_t>(starts_.size());
        if (going_on) continued_.push_back(index);
        if (!ended) {
            end = at;
            if (at < size && score[at] != '\n' &&
                !(score[at] == '\r' && at + 1 < size && score[at + 1] == '\n'))
                cut_.push_back(index);
        }
        going_on = !ended;
        starts_.push_back(start);
        lengths_.push_back(static_cast<uint8_t>(end - start));
        if (normalise) normalised_.push_back(normalise_with_offsets(score.substr(start, end - start)));
    }
}

std::optional<SourceLine> SourceMap::line(uint32_t line_number) const {
    if (line_number < 1 || line_number > starts_.size()) return std::nullopt;
    const uint32_t index = line_number - 1;
    SourceLine l;
    l.start = starts_[index];
    l.end = l.start + lengths_[index];
    l.raw = score_.substr(l.start, lengths_[index]);
    l.cut = listed(cut_, index);
    // Each read that does not end its file line takes 159 bytes; every
    // other begins a new file line.
    const auto after = std::upper_bound(continued_.begin(), continued_.end(), index);
    l.file_line = 1 + index - static_cast<uint32_t>(after - continued_.begin());
    uint32_t run = 0;
    for (auto it = after; it != continued_.begin() && *(it - 1) == index - run; --it) ++run;
    l.first_column = 1 + run * static_cast<uint32_t>(kReadLimit);
    return l;
}

const NormalisedText& SourceMap::normalised(uint32_t line_number) const {
    static const NormalisedText none;
    return line_number >= 1 && line_number <= normalised_.size() ? normalised_[line_number - 1] : none;
}

uint32_t SourceMap::line_at(std::size_t offset) const {
    return static_cast<uint32_t>(std::upper_bound(starts_.begin(), starts_.end(), offset) - starts_.begin());
}

std::optional<uint32_t> SourceMap::column(uint32_t line_number, uint32_t offset) const {
    if (line_number < 1 || line_number > starts_.size()) return std::nullopt;
    if (!normalised_.empty()) {
        const std::vector<uint8_t>& at = normalised_[line_number - 1].offsets;
        if (offset >= at.size()) return std::nullopt;
        return at[offset] + 1;
    }
    const NormalisedText n =
        normalise_with_offsets(score_.substr(starts_[line_number - 1], lengths_[line_number - 1]));
    if (offset >= n.offsets.size()) return std::nullopt;
    return n.offsets[offset] + 1;
}

}  // namespace melodine
