/*
 * Splits a score into the compiler's numbered lines and ties each stored byte to its place in the
 * file. The constructor walks the score once and passes each raw line to normalise_with_offsets,
 * if asked, where every surviving character carries its offset through the tidying. The lookups
 * then only read these results.
 */
#include "compiler/source_map.h"

#include "compiler/read/text.h"

namespace melodine {
namespace {

constexpr std::size_t kReadLimit = 159;
constexpr char kEndOfFile = 26;

// The tidying steps drop characters or change them in place but never reorder them, so `at` stays
// true and keeps rising.
struct Char {
    char c;
    uint32_t at;
};

bool one_of(std::string_view set, char c) { return set.find(c) != std::string_view::npos; }

}  // namespace

NormalisedText normalise_with_offsets(std::string_view raw) {
    std::vector<Char> t;
    for (uint32_t i = 0; i < raw.size() && raw[i] != ';'; ++i) {
        const auto c = static_cast<unsigned char>(raw[i]);
        // Control characters become spaces before runs shrink, so a tab beside a space counts as
        // one blank.
        t.push_back({c < 32 ? ' ' : static_cast<char>(c), i});
    }
    // Blanks at the ends go, runs of blanks shrink to one.
    std::vector<Char> squeezed;
    for (const Char& ch : t) {
        if (ch.c == ' ' && (squeezed.empty() || squeezed.back().c == ' ')) continue;
        squeezed.push_back(ch);
    }
    while (!squeezed.empty() && squeezed.back().c == ' ') squeezed.pop_back();
    t.swap(squeezed);
    NormalisedText out;
    if (t.empty()) return out;
    if (t[0].c != '.') {
        // Colons outside brackets are bar lines; a blank next to a mark goes,
        // decided on the line as it stands after the colons.
        bool bracket = false;
        for (Char& ch : t) {
            if (bracket) {
                if (ch.c == ']') bracket = false;
            } else if (ch.c == '[') {
                bracket = true;
            } else if (ch.c == ':') {
                ch.c = '|';
            }
        }
        std::vector<Char> kept;
        // Neighbours come from `t`, not `kept`, so a dropped blank cannot sway the next decision:
        // "C | D" ends as "C|D". Brackets do not protect blanks. The first character is never a
        // blank, so `t` cannot become empty.
        for (std::size_t i = 0; i < t.size(); ++i) {
            if (t[i].c == ' ') {
                const char next = i + 1 < t.size() ? t[i + 1].c : '\0';
                const char previous = i > 0 ? t[i - 1].c : '\0';
                if ((next != '\0' && one_of("T-./^=|", next)) ||
                    (previous != '\0' && one_of("~@#=|", previous)))
                    continue;
            }
            kept.push_back(t[i]);
        }
        t.swap(kept);
    }
    std::size_t from = 0;
    if (t[0].c == 'M' || t[0].c == 'm') {
        std::size_t bar = 0;
        while (bar < t.size() && t[bar].c != '|') ++bar;
        for (std::size_t i = 0; i < bar; ++i) {
            out.header += t[i].c;
            out.header_offsets.push_back(t[i].at);
        }
        if (bar == t.size()) {
            out.header_error = true;
            return out;
        }
        const int32_t number = read_decimal(out.header.c_str() + 1);
        if (number < 0 || number > 16) {
            out.header_error = true;
            return out;
        }
        out.voice = number - 1;
        // At least 2 here, so a non-zero `from` also marks a voice line for the upper-casing
        // below. "M1: cd" gives voice 0, text "CD" and offsets 4 and 5.
        from = bar + 1;
    }
    for (std::size_t i = from; i < t.size(); ++i) {
        char c = t[i].c;
        if (from != 0 && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        out.text += c;
        out.offsets.push_back(t[i].at);
    }
    return out;
}

SourceMap::SourceMap(std::string_view score, bool normalise) {
    const std::size_t size = std::min(score.find(kEndOfFile), score.size());
    std::size_t at = 0;
    uint32_t file_line = 1;
    uint32_t column = 1;
    while (at < size) {
        SourceLine line;
        line.start = at;
        line.file_line = file_line;
        line.first_column = column;
        std::size_t taken = 0;
        bool ended = false;
        // A break is taken only while fewer than 159 bytes are read. A 200-byte line becomes
        // pieces of 159 and 41, the second from column 160; a line of exactly 159 leaves its break
        // to a further, empty entry.
        while (at < size && taken < kReadLimit) {
            const char c = score[at];
            const bool crlf = c == '\r' && at + 1 < size && score[at + 1] == '\n';
            if (c == '\n' || crlf) {
                line.end = at;
                at += crlf ? 2 : 1;
                ended = true;
                break;
            }
            ++at;
            ++taken;
        }
        if (ended) {
            ++file_line;
            column = 1;
        } else {
            line.end = at;
            column += static_cast<uint32_t>(taken);
            line.cut = at < size && score[at] != '\n' &&
                       !(score[at] == '\r' && at + 1 < size && score[at + 1] == '\n');
        }
        // A view into the score, so the caller's bytes must outlive any use of `raw`.
        line.raw = score.substr(line.start, line.end - line.start);
        if (normalise) line.normalised = normalise_with_offsets(line.raw);
        lines_.push_back(std::move(line));
    }
}

const SourceLine* SourceMap::line(uint32_t line_number) const {
    return line_number >= 1 && line_number <= lines_.size() ? &lines_[line_number - 1] : nullptr;
}

std::optional<uint32_t> SourceMap::column(uint32_t line_number, uint32_t offset) const {
    const SourceLine* l = line(line_number);
    // Without `normalise` the offsets are empty, so no offset has a column.
    if (l == nullptr || offset >= l->normalised.offsets.size()) return std::nullopt;
    return l->normalised.offsets[offset] + 1;
}

}  // namespace melodine
