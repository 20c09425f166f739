// A note takes its length from the mark that ends its group: the notes at
// the very end of a voice, with no mark after them, get none and are
// never played.
#include <array>

#include "compiler/hints/hint_rules.h"

namespace melodine::hints {

namespace {

// A voice's stored text, its lines joined by a NUL as the interpreter reads
// them: a byte a character, the places worked out again for the few asked.
using VoiceText = std::string;

struct Place {
    uint32_t line = 0, column = 0;  // 0, 0 for a line end
};

template <class Visit>
void for_each_voice_line(const HintScore& s, Visit visit) {
    for (uint32_t n = 1; n <= s.places.line_count(); ++n) {
        const NormalisedText& t = s.places.normalised(n);
        if (t.voice >= 0 && t.voice <= 15) visit(n, t);
    }
}

// The compiler's place of character `index` of voice `voice`'s text.
Place place_at(const HintScore& s, int voice, std::size_t index) {
    Place found;
    std::size_t at = 0;
    bool any = false, done = false;
    for_each_voice_line(s, [&](uint32_t n, const NormalisedText& t) {
        if (done || t.voice != voice) return;
        if (any) {
            if (at == index) done = true;  // a line end
            ++at;
        }
        any = any || !t.text.empty();
        if (!done && index < at + t.text.size()) {
            found = {n, t.offsets[index - at] + 1u};
            done = true;
        }
        at += t.text.size();
    });
    return found;
}

// Whether the group whose first note stands before `from` gets a length.
bool group_has_length(const VoiceText& v, std::size_t from) {
    for (std::size_t j = from; j < v.size(); ++j) {
        const char c = v[j];
        if (c == ' ' || c == '-' || c == '[' || c == '|' || c == 'T') return true;
        if (c == '/') {
            std::size_t n = 0;
            while (j + 1 + n < v.size() && v[j + 1 + n] == '/') ++n;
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
std::size_t first_unplayed_tail(const VoiceText& v, bool line5) {
    int duration = 0;
    std::size_t first_lost = std::string::npos;
    for (std::size_t i = 0; i < v.size(); ++i) {
        const char c = v[i];
        if (c == '[') {
            while (i + 1 < v.size() && v[i + 1] != ']' && v[i + 1] != '\0') ++i;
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
    std::array<VoiceText, 16> voices;
    std::array<std::size_t, 16> lengths{};  // each text at once in its own room
    for_each_voice_line(s, [&](uint32_t, const NormalisedText& t) { lengths[t.voice] += t.text.size() + 1; });
    for (int voice = 0; voice < 16; ++voice) voices[voice].reserve(lengths[voice]);
    for_each_voice_line(s, [&](uint32_t, const NormalisedText& t) {
        VoiceText& chars = voices[t.voice];
        if (!chars.empty()) chars += '\0';
        chars += t.text;
    });
    for (int voice = 0; voice < 16; ++voice) {
        const VoiceText& chars = voices[voice];
        const std::size_t lost_at = first_unplayed_tail(chars, s.line5);
        if (lost_at == std::string::npos) continue;
        const Place lost = place_at(s, voice, lost_at);
        Hint h =
            hint_at(s, Hint::Kind::unplayed_last_note, lost.line, lost.column,
                    "the last note of M" + std::to_string(voice + 1) +
                        " is not played: with nothing after it, it has no length; end the voice with '|'");
        h.voice = voice;
        h.bar = bar_of_place(s.music, voice, lost.line, lost.column);
        const Place last = place_at(s, voice, chars.size() - 1);
        const FilePlace end = raw_place(s, last.line, last.column);
        h.fix.push_back({end, end, "|"});
        h.fix_title = "End M" + std::to_string(voice + 1) + " with '|'";
        out.push_back(std::move(h));
    }
}

}  // namespace melodine::hints
