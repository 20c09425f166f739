// A note takes its length from the mark that ends its group: the notes at
// the very end of a voice, with no mark after them, get none and are
// never played.
#include <array>

#include "compiler/hints/hint_rules.h"

namespace melodine::hints {

namespace {

// A voice's stored text, character by character, with the compiler's
// place of each; a line end is a NUL, as the interpreter reads it.
struct VoiceChar {
    char c;
    uint32_t line, column;
};

// Whether the group whose first note stands before `from` gets a length.
bool group_has_length(const std::vector<VoiceChar>& v, std::size_t from) {
    for (std::size_t j = from; j < v.size(); ++j) {
        const char c = v[j].c;
        if (c == ' ' || c == '-' || c == '[' || c == '|' || c == 'T') return true;
        if (c == '/') {
            std::size_t n = 0;
            while (j + 1 + n < v.size() && v[j + 1 + n].c == '/') ++n;
            return n < 5;
        }
    }
    return false;
}

bool is_note(char c, bool line5) {
    if (c >= 'W' && c <= 'Z') return true;
    if (line5) return c >= 'A' && c <= 'G';
    return c >= '1' && c <= '7';
}

// The first of the notes at the end of the voice that get no length, or
// npos when the last note is played.
std::size_t first_unplayed_tail(const std::vector<VoiceChar>& v, bool line5) {
    int duration = 0;
    std::size_t first_lost = std::string::npos;
    for (std::size_t i = 0; i < v.size(); ++i) {
        const char c = v[i].c;
        if (c == '[') {
            while (i + 1 < v.size() && v[i + 1].c != ']' && v[i + 1].c != '\0') ++i;
            continue;
        }
        if (c == 'T' || c == '/' || c == ' ' || c == '-' || c == '|') {
            duration = 0;
            continue;
        }
        if (is_note(c, line5) || c == '0') {
            if (duration == 0) duration = group_has_length(v, i + 1) ? 1 : 0;
            if (duration == 0) {
                if (first_lost == std::string::npos && c != '0') first_lost = i;
            } else {
                first_lost = std::string::npos;
            }
        }
    }
    return first_lost;
}

}  // namespace

void unplayed_last_note(const HintScore& s, std::vector<Hint>& out) {
    std::array<std::vector<VoiceChar>, 16> voices;
    for (uint32_t n = 1; n <= s.places.line_count(); ++n) {
        const NormalisedText& t = s.places.line(n)->normalised;
        if (t.voice < 0 || t.voice > 15) continue;
        std::vector<VoiceChar>& chars = voices[t.voice];
        if (!chars.empty()) chars.push_back({'\0', 0, 0});
        for (std::size_t k = 0; k < t.text.size(); ++k) chars.push_back({t.text[k], n, t.offsets[k] + 1u});
    }
    for (int voice = 0; voice < 16; ++voice) {
        const std::vector<VoiceChar>& chars = voices[voice];
        const std::size_t lost = first_unplayed_tail(chars, s.line5);
        if (lost == std::string::npos) continue;
        Hint h =
            hint_at(s, Hint::Kind::unplayed_last_note, chars[lost].line, chars[lost].column,
                    "the last note of M" + std::to_string(voice + 1) +
                        " is not played: with nothing after it, it has no length; end the voice with '|'");
        h.voice = voice;
        h.bar = bar_of_place(s.music, voice, chars[lost].line, chars[lost].column);
        const VoiceChar& last = chars.back();
        const FilePlace end = raw_place(s, last.line, last.column);
        h.fix.push_back({end, end, "|"});
        h.fix_title = "End M" + std::to_string(voice + 1) + " with '|'";
        out.push_back(std::move(h));
    }
}

}  // namespace melodine::hints
