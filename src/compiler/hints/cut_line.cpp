// A line longer than one read of the compiler (159 bytes): the rest is
// read as a line of its own, and, after the music, that is a header line
// nobody reads.
#include "compiler/hints/hint_rules.h"

namespace melodine::hints {

namespace {

// Breaks a voice's line at its last blank or bar line, going on with the
// voice's header on the next line.
void break_fix(const HintScore& s, uint32_t line, int voice, Hint& h) {
    const std::string_view raw = s.places.line(line)->raw;
    const std::size_t at = raw.find_last_of(" |");
    if (at == std::string_view::npos || at == 0) return;
    const std::string next = "\nM" + std::to_string(voice + 1) + "|";
    if (raw[at] == ' ') {
        h.fix.push_back({raw_place(s, line, at), raw_place(s, line, at + 1), next});
    } else {
        const FilePlace p = raw_place(s, line, at + 1);
        h.fix.push_back({p, p, next});
    }
    h.fix_title = "Break the line and go on with M" + std::to_string(voice + 1) + "|";
}

}  // namespace

void cut_line(const HintScore& s, std::vector<Hint>& out) {
    // A cut line's voice is known from its sort: nothing of it is tidied.
    for (const uint32_t n : s.places.cut_lines()) {
        const int voice = s.places.voice(n);
        const bool music = voice >= 0 || (s.first_music != 0 && n >= s.first_music);
        Hint h = hint_at(s, Hint::Kind::cut_line, n + 1, 1, {});
        h.text = "the line is longer than 158 characters: from column " + std::to_string(h.place.column) +
                 " on it is read as a line of its own" +
                 (music ? ", a header line after the music, and the music there is lost"
                        : ", a header line of its own") +
                 "; break the line before this column";
        if (voice >= 0) {
            h.voice = voice;
            break_fix(s, n, voice, h);
        }
        out.push_back(std::move(h));
    }
}

}  // namespace melodine::hints
