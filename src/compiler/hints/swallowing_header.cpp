// A voice header runs to the first '|': "M2 5 6 7|" takes "5 6 7" into
// the header, and that music is never played.
#include <cctype>

#include "compiler/hints/hint_rules.h"

namespace melodine::hints {

// Splits each voice header into its number and what follows. For a header "M2 5 6 7", number_end
// is 2 and k ends at 3, so number is "M2", swallowed "5 6 7" and meant "M2|5 6 7".
void swallowing_header(const HintScore& s, std::vector<Hint>& out) {
    for (uint32_t n = 1; n <= s.places.line_count(); ++n) {
        if (s.places.sort(n) != LineSort::voice_header)
            continue;  // a header of 'M' and a number holds no music
        const NormalisedText t = s.places.normalised(n);
        if (t.voice < 0 || t.header.empty()) continue;
        const std::string& h = t.header;
        std::size_t k = 1;
        while (k < h.size() && h[k] == ' ') ++k;
        if (k < h.size() && (h[k] == '-' || h[k] == '+')) ++k;
        while (k < h.size() && std::isdigit(static_cast<unsigned char>(h[k]))) ++k;
        const std::size_t number_end = k;
        const std::string number = h.substr(0, k);
        while (k < h.size() && h[k] == ' ') ++k;
        // Only blanks follow the number, so no music was taken in.
        if (k >= h.size()) continue;
        const std::string swallowed = h.substr(k);
        std::string meant = number;
        meant += '|';
        meant += swallowed;
        std::string text = "the voice header runs to the first '|', so '";
        text += swallowed;
        text += "' is part of it and is not played: write ";
        text += meant;
        Hint hint = hint_at(s, Hint::Kind::swallowing_header, n, t.header_offsets[k] + 1, std::move(text));
        hint.voice = t.voice;
        // Column 1 stands before the line's bar lines, which gives the bar still open when the
        // line begins.
        hint.bar = bar_of_place(s, t.voice, n, 1);
        // Replaces just the blanks after the number; with none, as in "M2x", the range is empty
        // and the '|' is inserted.
        hint.fix.push_back(
            {raw_place(s, n, t.header_offsets[number_end]), raw_place(s, n, t.header_offsets[k]), "|"});
        hint.fix_title = "Write " + meant;
        out.push_back(std::move(hint));
    }
}

}  // namespace melodine::hints
