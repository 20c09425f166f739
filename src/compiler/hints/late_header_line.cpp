// The header is read up to the first voice line: a header line after it
// has no effect at all.
#include "compiler/hints/hint_rules.h"

namespace melodine::hints {

void late_header_line(const HintScore& s, std::vector<Hint>& out) {
    if (s.first_music == 0) return;
    const SourceLine first = *s.places.line(s.first_music);
    for (uint32_t n = s.first_music + 1; n <= s.places.line_count(); ++n) {
        if (s.places.sort(n) != LineSort::dot && s.places.sort(n) != LineSort::other) continue;
        const SourceLine l = *s.places.line(n);
        const NormalisedText t = s.places.normalised(n);
        const bool continuation = s.places.line(n - 1)->cut;
        if (t.voice >= 0 || t.header_error || t.text.empty() || continuation) continue;
        Hint h = hint_at(s, Hint::Kind::late_header_line, n, t.offsets.front() + 1,
                         "this header line comes after the first music line (line " +
                             std::to_string(first.file_line) + ") and is ignored: move it above that line");
        // Moved whole: written above the first music line, taken out where it is.
        const std::size_t start = s.places.file_line_start(l.file_line);
        const std::size_t end = s.places.file_line_end(l.file_line);
        const std::size_t next = s.places.file_line_start(l.file_line + 1);
        const FilePlace above = s.places.place_of_offset(s.places.file_line_start(first.file_line));
        const std::string moved(s.places.text().substr(start, end - start));
        h.fix.push_back({above, above, moved + "\n"});
        h.fix.push_back({s.places.place_of_offset(start), s.places.place_of_offset(next), ""});
        h.fix_title = "Move it above line " + std::to_string(first.file_line);
        out.push_back(std::move(h));
    }
}

}  // namespace melodine::hints
