// Every voice counts its own bars; a musician counts M1's. A bar line of
// another voice where M1 has none means the voices are written in bars
// that disagree from there on, though each may add up (a pickup marked in
// one voice only, a bar written twice as long).
#include <algorithm>

#include "compiler/hints/hint_rules.h"
#include "compiler/score_time.h"

namespace melodine::hints {

void voices_disagree(const HintScore& s, std::vector<Hint>& out) {
    const std::vector<ScoreBar>& grid = s.music.grid;
    if (grid.empty()) return;
    std::vector<uint64_t> lines;
    for (const ScoreBar& b : grid) lines.push_back(b.end());
    int told = grid.front().voice;  // one hint a voice: the first place they part
    for (const ScoreBar& b : s.music.bars) {
        if (b.voice == grid.front().voice || b.voice == told) continue;
        if (!b.unchecked && b.length != b.nominal) {
            told = b.voice;  // its own warning, and bar_length's hint, tell it first
            continue;
        }
        if (!b.closed || b.end() > s.music.end) continue;
        if (std::binary_search(lines.begin(), lines.end(), b.end())) continue;
        told = b.voice;
        const std::optional<BarBeat> at = bar_beat(s.music, b.end());
        std::string where = "inside bar " + std::to_string(at ? at->bar : 0);
        const std::string m1 = "M" + std::to_string(grid.front().voice + 1);
        Hint h = hint_at(s, Hint::Kind::voices_disagree, b.line, b.column,
                         "the bar line after bar " + std::to_string(b.number) + " of M" +
                             std::to_string(b.voice + 1) + " falls " + where + " of " + m1 +
                             ": from here the voices' bars disagree; write them to " + m1 + "'s bar lines");
        h.voice = b.voice;
        h.bar = b.number;
        out.push_back(std::move(h));
    }
}

}  // namespace melodine::hints
