#include "compiler/source_map.h"

#include <cstring>

namespace melodine {
namespace {

constexpr std::size_t kLineLimit = 159;

struct Char {
    char c;
    uint32_t at;
};

void drop_space_before(std::vector<Char>& t, char mark) {
    std::vector<Char> out;
    out.reserve(t.size());
    for (std::size_t i = 0; i < t.size(); ++i)
        if (!(t[i].c == ' ' && i + 1 < t.size() && t[i + 1].c == mark)) out.push_back(t[i]);
    t.swap(out);
}

void drop_space_after(std::vector<Char>& t, char mark) {
    std::vector<Char> out;
    out.reserve(t.size());
    for (std::size_t i = 0; i < t.size(); ++i)
        if (!(t[i].c == ' ' && !out.empty() && out.back().c == mark && i > 0 && t[i - 1].c == mark))
            out.push_back(t[i]);
    t.swap(out);
}

}  // namespace

void normalise_with_offsets(std::string_view raw, std::string& stored, std::vector<uint32_t>& offsets) {
    std::vector<Char> t;
    for (uint32_t i = 0; i < raw.size() && raw[i] != ';'; ++i) {
        const auto c = static_cast<unsigned char>(raw[i]);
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
    stored.clear();
    offsets.clear();
    if (t.empty()) return;
    if (t[0].c != '.') {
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
        for (const char mark : std::string_view("T-./^=|")) drop_space_before(t, mark);
        for (const char mark : std::string_view("~@#=|")) drop_space_after(t, mark);
    }
    std::size_t from = 0;
    if (t[0].c == 'M' || t[0].c == 'm') {
        std::size_t bar = 1;
        while (bar < t.size() && t[bar].c != '|') ++bar;
        if (bar < t.size()) from = bar + 1;
    }
    for (std::size_t i = from; i < t.size(); ++i) {
        char c = t[i].c;
        if (from != 0 && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        stored += c;
        offsets.push_back(t[i].at);
    }
}

SourceMap::SourceMap(std::string_view score) {
    if (const std::size_t end = score.find('\x1a'); end != std::string_view::npos)
        score = score.substr(0, end);
    std::size_t pos = 0;
    while (pos < score.size()) {
        // Up to the line feed, at most 159 bytes counting a CR LF as one.
        std::size_t n = 0;
        std::size_t taken = 0;  // bytes of the file this read takes
        bool ended = false;
        while (n < kLineLimit && pos + taken < score.size()) {
            const char c = score[pos + taken];
            if (c == '\n') {
                ++taken;
                ++n;
                ended = true;
                break;
            }
            if (c == '\r' && pos + taken + 1 < score.size() && score[pos + taken + 1] == '\n') {
                taken += 2;
                ++n;
                ended = true;
                break;
            }
            ++taken;
            ++n;
        }
        SourceLine line;
        std::size_t length = taken;
        if (ended)
            length -= score[pos + taken - 1] == '\n' && taken >= 2 && score[pos + taken - 2] == '\r' ? 2 : 1;
        line.raw = score.substr(pos, length);
        normalise_with_offsets(line.raw, line.stored, line.stored_to_raw);
        lines_.push_back(std::move(line));
        pos += taken;
    }
}

const SourceLine* SourceMap::line(uint32_t number) const {
    return number >= 1 && number <= lines_.size() ? &lines_[number - 1] : nullptr;
}

std::optional<uint32_t> SourceMap::column(uint32_t number, uint32_t offset) const {
    const SourceLine* l = line(number);
    if (l == nullptr || offset >= l->stored_to_raw.size()) return std::nullopt;
    return l->stored_to_raw[offset] + 1;
}

}  // namespace melodine
