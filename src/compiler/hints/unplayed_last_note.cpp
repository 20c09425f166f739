// A note takes its length from the mark that ends its group: the notes at
// the very end of a voice, with no mark after them, get none and are
// never played.
#include <algorithm>
#include <array>

#include "compiler/hints/hint_rules.h"

namespace melodine::hints {

namespace {

struct Place {
    uint32_t line = 0, column = 0;  // 0, 0 for a line end
};

// What a character is to a group's length.
enum class Kind : uint8_t { other, mark, slash, switch_open, note, rest };

constexpr std::array<Kind, 256> kinds(bool line5) {
    std::array<Kind, 256> k{};
    for (const char c : {'T', ' ', '-', '|'}) k[static_cast<unsigned char>(c)] = Kind::mark;
    k['/'] = Kind::slash;
    k['['] = Kind::switch_open;
    k['0'] = Kind::rest;
    for (char c = 'W'; c <= 'Z'; ++c) k[static_cast<unsigned char>(c)] = Kind::note;
    const char first = line5 ? 'A' : '1', last = line5 ? 'G' : '7';
    for (char c = first; c <= last; ++c) k[static_cast<unsigned char>(c)] = Kind::note;
    return k;
}

constexpr std::array<Kind, 256> kDigitKinds = kinds(false), kLetterKinds = kinds(true);

// Whether the slash at `i` gives the waiting group its length: a run of
// six or more does not.
bool slash_gives_length(const std::string& v, std::size_t i) {
    std::size_t more = 0;
    while (i + 1 + more < v.size() && v[i + 1 + more] == '/') ++more;
    return more < 5;
}

// The index of the ']' that ends the switch opened at `i`, or the line's end.
std::size_t switch_end(const std::string& v, std::size_t i) { return std::min(v.find(']', i + 1), v.size()); }

// One voice's music read as the interpreter reads it, its lines joined,
// a line at a time: a group of notes gets its length from the first mark
// after it, so the group waits for that mark, and the voice's end gives
// none. Nothing of the text is kept but the places asked for.
class VoiceTail {
public:
    // Line `n` of the voice, from its byte `from`: 0, or a point where the
    // reading leaves nothing waiting (clear_point).
    void line(uint32_t n, const NormalisedText& t, bool line5, std::size_t from = 0) {
        const std::string& v = t.text;
        started_ = started_ || !v.empty();
        if (v.empty()) {
            if (started_) last_ = {};
            return;
        }
        const std::array<Kind, 256>& kind = line5 ? kLetterKinds : kDigitKinds;
        for (std::size_t i = from; i < v.size(); ++i) {
            switch (kind[static_cast<unsigned char>(v[i])]) {
                case Kind::other: break;
                case Kind::mark:
                    decide(true);
                    has_length_ = false;
                    break;
                case Kind::slash:
                    decide(slash_gives_length(v, i));
                    has_length_ = false;
                    break;
                case Kind::switch_open:
                    // A switch keeps the group's length; it ends at its ']'
                    // or with its line.
                    decide(true);
                    i = switch_end(v, i);
                    break;
                case Kind::note:
                case Kind::rest:
                    if (has_length_) {
                        lost_.reset();
                    } else {
                        waiting_ = true;
                        if (v[i] != '0' && !first_waiting_) first_waiting_ = Place{n, t.offsets[i] + 1u};
                    }
                    break;
            }
        }
        last_ = {n, t.offsets.back() + 1u};
    }

    // The first note at the end that gets no length.
    std::optional<Place> lost() {
        decide(false);
        return lost_;
    }
    Place last() const { return last_; }

private:
    // The waiting group gets its length, or none.
    void decide(bool length) {
        if (!waiting_) return;
        if (length) {
            lost_.reset();
            has_length_ = true;
        } else if (!lost_) {
            lost_ = first_waiting_;
        }
        waiting_ = false;
        first_waiting_.reset();
    }

    bool started_ = false;                // some music read
    bool has_length_ = false;             // the current group has its length
    bool waiting_ = false;                // a group waits for its mark
    std::optional<Place> first_waiting_;  // its first note (not a rest)
    std::optional<Place> lost_;
    Place last_;  // the place of the voice's last character
};

// The index after the first point of `v` past which the reading is as
// at a voice's start, whatever came before: a note after a mark or a
// slash (so it waits for its length), then the mark that gives it one.
// Nothing is waiting there and no earlier note is lost. npos when the
// line has no such point.
std::size_t clear_point(const std::string& v, const std::array<Kind, 256>& kind) {
    enum class Stage : uint8_t { unknown, no_length, waiting } stage = Stage::unknown;
    for (std::size_t i = 0; i < v.size(); ++i) {
        switch (kind[static_cast<unsigned char>(v[i])]) {
            case Kind::other: break;
            case Kind::mark:
                if (stage == Stage::waiting) return i + 1;
                stage = Stage::no_length;
                break;
            case Kind::slash:
                if (stage == Stage::waiting && slash_gives_length(v, i)) return i + 1;
                stage = Stage::no_length;
                break;
            case Kind::switch_open:
                stage = Stage::unknown;
                i = switch_end(v, i);
                break;
            case Kind::note:
            case Kind::rest:
                if (stage == Stage::no_length) stage = Stage::waiting;
                break;
        }
    }
    return std::string::npos;
}

}  // namespace

// Only the end of each voice can lose a note: each voice is read from the
// last clear point of its last lines, found from the end, not from its start.
void unplayed_last_note(const HintScore& s, std::vector<Hint>& out) {
    const uint32_t lines = s.places.line_count();
    const std::array<Kind, 256>& kind = s.line5 ? kLetterKinds : kDigitKinds;
    std::array<uint32_t, 16> start_line{};  // 0: read from the voice's start
    std::array<std::size_t, 16> start_at{};
    // The voice's first line, once the walk from the end has passed it
    // (0: no line of it seen).
    std::array<uint32_t, 16> first_line{};
    int found = 0;
    for (uint32_t n = lines; n >= 1 && found < 16; --n) {
        const int voice = s.places.voice(n);
        if (voice < 0) continue;
        first_line[voice] = n;
        if (start_line[voice] != 0) continue;
        const NormalisedText t = s.places.normalised(n);
        const std::size_t at = clear_point(t.text, kind);
        if (at == std::string::npos) continue;
        start_line[t.voice] = n;
        start_at[t.voice] = at;
        ++found;
    }
    // A voice with no lines takes no part: reading starts at the earliest
    // line some voice is read from. A walk that stopped early found every
    // voice's clear point.
    uint32_t first = lines + 1;
    for (int voice = 0; voice < 16; ++voice)
        if (first_line[voice] != 0)
            first = std::min(first, start_line[voice] != 0 ? start_line[voice] : first_line[voice]);
    std::array<VoiceTail, 16> voices;
    for (uint32_t n = first; n <= lines; ++n) {
        const int voice = s.places.voice(n);
        if (voice < 0 || n < start_line[voice]) continue;
        const NormalisedText t = s.places.normalised(n);
        voices[t.voice].line(n, t, s.line5, n == start_line[t.voice] ? start_at[t.voice] : 0);
    }
    for (int voice = 0; voice < 16; ++voice) {
        const std::optional<Place> lost = voices[voice].lost();
        if (!lost) continue;
        Hint h =
            hint_at(s, Hint::Kind::unplayed_last_note, lost->line, lost->column,
                    "the last note of M" + std::to_string(voice + 1) +
                        " is not played: with nothing after it, it has no length; end the voice with '|'");
        h.voice = voice;
        h.bar = bar_of_place(s, voice, lost->line, lost->column);
        const Place last = voices[voice].last();
        const FilePlace end = raw_place(s, last.line, last.column);
        h.fix.push_back({end, end, "|"});
        h.fix_title = "End M" + std::to_string(voice + 1) + " with '|'";
        out.push_back(std::move(h));
    }
}

}  // namespace melodine::hints
