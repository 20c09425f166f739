/*
 * Collects the facts the hint rules share, runs the rules one after another over them, and returns
 * their hints in file order. The rules append to one list that is sorted only after the last of
 * them, so a rule may emit its hints in whatever order suits its own walk.
 */
#include "compiler/hints/hints.h"

#include <algorithm>
#include <array>

#include "compiler/hints/hint_rules.h"

namespace melodine {

namespace {

constexpr std::array<hints::Rule, 7> kRules = {
    hints::cut_line,           hints::swallowing_header, hints::late_header_line, hints::key_spelling,
    hints::unplayed_last_note, hints::bar_length,        hints::voices_disagree,
};

}  // namespace

std::vector<Hint> find_hints(const ScorePlaces& places, const std::vector<Diagnostic>& diagnostics,
                             const ScoreMusic& music, const BarRecords* records) {
    hints::HintScore score{places, diagnostics, music, records};
    for (uint32_t n = 1; n <= places.line_count(); ++n) {
        if (places.voice(n) >= 0) {
            score.first_music = n;
            break;
        }
        // Reached only above the first voice line, where the loop breaks: a .LINE5 further down
        // leaves the flag false. Without a voice line, first_music stays 0.
        if (places.sort(n) == LineSort::dot)
            score.line5 = score.line5 || hints::is_dot_command(places.normalised(n), "LINE5");
    }
    std::vector<Hint> out;
    for (const hints::Rule rule : kRules) rule(score, out);
    // Stable, so hints at the same place keep the order of kRules.
    std::stable_sort(out.begin(), out.end(), [](const Hint& a, const Hint& b) {
        return a.place.line != b.place.line ? a.place.line < b.place.line : a.place.column < b.place.column;
    });
    return out;
}

const char* hint_name(Hint::Kind kind) {
    switch (kind) {
        case Hint::Kind::cut_line: return "cut-line";
        case Hint::Kind::swallowing_header: return "swallowing-header";
        case Hint::Kind::late_header_line: return "late-header-line";
        case Hint::Kind::key_spelling: return "key-spelling";
        case Hint::Kind::unplayed_last_note: return "unplayed-last-note";
        case Hint::Kind::bar_length: return "bar-length";
        case Hint::Kind::voices_disagree: return "voices-disagree";
    }
    return "hint";
}

}  // namespace melodine
