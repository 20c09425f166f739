// A note takes its length from the mark that ends its group: the notes at
// the very end of a voice, with no mark after them, get none and are
// never played.
#include <array>

#include "compiler/hints/hint_rules.h"

namespace melodine::hints {

namespace {

struct Place {
    uint32_t line = 0, column = 0;  // 0, 0 for a line end
};

bool is_note(char c, bool line5) {
    if (c >= 'W' && c <= 'Z') return true;
    if (line5) return c >= 'A' && c <= 'G';
    return c >= '1' && c <= '7';
}

// One voice's music read as the interpreter reads it, its lines joined,
// a line at a time: a group of notes gets its length from the first mark
// after it, so the group waits for that mark, and the voice's end gives
// none. Nothing of the text is kept but the places asked for.
class VoiceTail {
public:
    void line(uint32_t n, const NormalisedText& t, bool line5) {
        in_switch_ = false;  // a switch ends with its line
        started_ = started_ || !t.text.empty();
        if (t.text.empty()) {
            if (started_) last_ = {};
            return;
        }
        for (std::size_t i = 0; i < t.text.size(); ++i) read(n, t, i, line5);
        last_ = {n, t.offsets.back() + 1u};
    }

    // The first note at the end that gets no length.
    std::optional<Place> lost() {
        decide(false);
        return lost_;
    }
    Place last() const { return last_; }

private:
    void read(uint32_t n, const NormalisedText& t, std::size_t i, bool line5) {
        const std::string& v = t.text;
        const char c = v[i];
        if (in_switch_) {
            in_switch_ = c != ']';
            return;
        }
        if (c == '[' || c == 'T' || c == '/' || c == ' ' || c == '-' || c == '|') {
            if (c == '/') {
                std::size_t more = 0;
                while (i + 1 + more < v.size() && v[i + 1 + more] == '/') ++more;
                decide(more < 5);
            } else {
                decide(true);
            }
            // A switch keeps the group's length; every other mark ends it.
            if (c == '[') {
                in_switch_ = i + 1 < v.size() && v[i + 1] != ']';
            } else {
                has_length_ = false;
            }
            return;
        }
        if (!is_note(c, line5) && c != '0') return;
        if (has_length_) {
            lost_.reset();
            return;
        }
        waiting_ = true;
        if (c != '0' && !first_waiting_) first_waiting_ = Place{n, t.offsets[i] + 1u};
    }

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
    bool in_switch_ = false;              // inside a '[' switch
    bool has_length_ = false;             // the current group has its length
    bool waiting_ = false;                // a group waits for its mark
    std::optional<Place> first_waiting_;  // its first note (not a rest)
    std::optional<Place> lost_;
    Place last_;  // the place of the voice's last character
};

}  // namespace

void unplayed_last_note(const HintScore& s, std::vector<Hint>& out) {
    std::array<VoiceTail, 16> voices;
    for (uint32_t n = 1; n <= s.places.line_count(); ++n) {
        const NormalisedText& t = s.places.normalised(n);
        if (t.voice >= 0 && t.voice <= 15) voices[t.voice].line(n, t, s.line5);
    }
    for (int voice = 0; voice < 16; ++voice) {
        const std::optional<Place> lost = voices[voice].lost();
        if (!lost) continue;
        Hint h =
            hint_at(s, Hint::Kind::unplayed_last_note, lost->line, lost->column,
                    "the last note of M" + std::to_string(voice + 1) +
                        " is not played: with nothing after it, it has no length; end the voice with '|'");
        h.voice = voice;
        h.bar = bar_of_place(s.music, voice, lost->line, lost->column);
        const Place last = voices[voice].last();
        const FilePlace end = raw_place(s, last.line, last.column);
        h.fix.push_back({end, end, "|"});
        h.fix_title = "End M" + std::to_string(voice + 1) + " with '|'";
        out.push_back(std::move(h));
    }
}

}  // namespace melodine::hints
