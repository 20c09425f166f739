#include <algorithm>
#include <cctype>
#include <iterator>
#include <numeric>

#include "compiler/hints/hint_rules.h"

namespace melodine::hints {

namespace {

int voice_of(const ScoreBar& b) { return b.voice; }
int voice_of(int voice) { return voice; }

}  // namespace

Hint hint_at(const HintScore& s, Hint::Kind kind, uint32_t line, uint32_t column, std::string text) {
    Hint h;
    h.kind = kind;
    h.line = line;
    h.column = column;
    h.place = s.places.file_place(line, column);
    h.text = std::move(text);
    return h;
}

FilePlace raw_place(const HintScore& s, uint32_t line, std::size_t offset) {
    const std::optional<SourceLine> l = s.places.line(line);
    if (!l) return s.places.place_of_offset(s.places.text().size());
    return s.places.place_of_offset(l->start + offset);
}

// The bars come voice by voice, each voice's in the order of its text with
// its unclosed last bar at the end: both are found by halving, not by a
// look at every bar (a hint on every line took time growing as their square).
std::optional<int> bar_of_place(const HintScore& s, int voice, uint32_t line, uint32_t column) {
    if (s.records != nullptr) return s.records->bar_of_place(voice, line, column);
    const ScoreMusic& music = s.music;
    const auto [first, last] =
        std::equal_range(music.bars.begin(), music.bars.end(), voice,
                         [](const auto& a, const auto& b) { return voice_of(a) < voice_of(b); });
    const auto holder = std::partition_point(first, last, [&](const ScoreBar& b) {
        return b.closed && (b.line < line || (b.line == line && b.column < column));
    });
    if (holder != last) return holder->number;
    return holder == first ? 1 : std::prev(holder)->number + 1;  // before a voice's first bar line: its bar 1
}

bool is_dot_command(const NormalisedText& l, std::string_view name) {
    const std::string& t = l.text;
    if (l.voice >= 0 || t.empty() || t[0] != '.') return false;
    const std::size_t space = t.find(' ');
    return upper(t.substr(1, space == std::string::npos ? std::string::npos : space - 1)) == name;
}

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// "4 beats", "3 1/2 beats", "2/3 beat": quarters, as a musician counts them.
std::string beats_text(uint32_t units) {
    const uint32_t q = kUnitsPerQuarter;
    const uint32_t whole = units / q, rest = units % q;
    std::string s;
    if (whole != 0 || rest == 0) s = std::to_string(whole);
    if (rest != 0) {
        const uint32_t g = std::gcd(rest, q);
        if (!s.empty()) s += ' ';
        s += std::to_string(rest / g) + "/" + std::to_string(q / g);
    }
    return s + (units > 0 && units <= q ? " beat" : " beats");
}

}  // namespace melodine::hints
