// "wrong timing value" says that a bar does not add up; the hint says by
// how much, and how to write it.
#include "compiler/hints/hint_rules.h"

namespace melodine::hints {

namespace {

std::string difference_text(uint32_t actual, uint32_t expected) {
    if (actual < expected) return beats_text(expected - actual) + " short";
    return beats_text(actual - expected) + " too long";
}

// Rests for `units`: quarters, then an eighth; empty when that cannot say it.
std::string rests(uint32_t units) {
    std::string out;
    for (; units >= kUnitsPerQuarter; units -= kUnitsPerQuarter) out += " 0";
    if (units == kUnitsPerQuarter / 2) return out + " 0/";
    return units == 0 ? out : std::string();
}

// A pickup is marked with '%' where its bar starts; a short bar later on
// is filled with rests before its bar line.
void add_fix(const HintScore& s, const Diagnostic& d, const BarTiming& t, Hint& h) {
    if (!d.voice || !d.column || t.actual >= t.expected) return;
    const std::size_t at = s.places.compiler_offset(d.line, *d.column);
    if (at >= s.places.text().size() || s.places.text()[at] != '|') return;
    if (d.voice_bar == 1) {
        for (uint32_t n = 1; n <= s.places.line_count(); ++n) {
            if (s.places.voice(n) != *d.voice) continue;
            const NormalisedText l = s.places.normalised(n);
            if (l.offsets.empty()) continue;
            const FilePlace start = raw_place(s, n, l.offsets.front());
            h.fix.push_back({start, start, "%"});
            h.fix_title = "Mark the pickup with '%'";
            return;
        }
        return;
    }
    const std::string filled = rests(t.expected - t.actual);
    if (filled.empty()) return;
    const FilePlace bar_line = s.places.place_of_offset(at);
    h.fix.push_back({bar_line, bar_line, filled});
    h.fix_title = "Fill the bar with rests";
}

}  // namespace

void bar_length(const HintScore& s, std::vector<Hint>& out) {
    for (const Diagnostic& d : s.diagnostics) {
        if (!d.timing || d.severity != Severity::warning) continue;
        std::string bar = "the bar";
        if (d.voice_bar) bar = "bar " + std::to_string(*d.voice_bar);
        if (d.voice) bar += " of M" + std::to_string(*d.voice + 1);
        Hint h = hint_at(s, Hint::Kind::bar_length, d.line, d.column.value_or(0),
                         bar + " holds " + beats_text(d.timing->actual) +
                             " where the time signature asks for " + beats_text(d.timing->expected) + " (" +
                             difference_text(d.timing->actual, d.timing->expected) + ")");
        h.voice = d.voice;
        h.bar = d.voice_bar;
        add_fix(s, d, *d.timing, h);
        out.push_back(std::move(h));
    }
}

}  // namespace melodine::hints
