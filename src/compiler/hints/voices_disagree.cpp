// Every voice counts its own bars; a musician counts M1's. A bar line of
// another voice where M1 has none means the voices are written in bars
// that disagree from there on, though each may add up (a pickup marked in
// one voice only, a bar written twice as long).
#include "compiler/hints/hint_rules.h"
#include "compiler/score_time.h"

namespace melodine::hints {

void voices_disagree(const HintScore& s, std::vector<Hint>& out) {
    const std::vector<ScoreBar>& grid = s.music.grid;
    if (grid.empty()) return;
    std::vector<uint64_t> lines;
    lines.reserve(grid.size());
    for (const ScoreBar& b : grid) lines.push_back(b.end());
    int told = grid.front().voice;  // one hint a voice: the first place they part
    int voice = -1;
    std::size_t g = 0;  // the first of M1's bar lines not before the voice's last one
    const auto look = [&](const ScoreBar& b) {
        if (b.voice != voice) {
            voice = b.voice;
            g = 0;
        }
        if (b.voice == grid.front().voice || b.voice == told) return;
        if (!b.unchecked && b.length != b.nominal) {
            told = b.voice;  // its own warning, and bar_length's hint, tell it first
            return;
        }
        if (!b.closed || b.end() > s.music.end) return;
        while (g < lines.size() && lines[g] < b.end()) ++g;
        if (g < lines.size() && lines[g] == b.end()) return;
        told = b.voice;
        const std::optional<BarBeat> at = bar_beat(s.music, b.end());
        const std::string m1 = "M" + std::to_string(grid.front().voice + 1);
        std::string text = "the bar line after bar " + std::to_string(b.number) + " of M";
        text += std::to_string(b.voice + 1);
        text += " falls inside bar ";
        text += std::to_string(at ? at->bar : 0);
        text += " of ";
        text += m1;
        text += ": from here the voices' bars disagree; write them to ";
        text += m1;
        text += "'s bar lines";
        Hint h = hint_at(s, Hint::Kind::voices_disagree, b.line, b.column, std::move(text));
        h.voice = b.voice;
        h.bar = b.number;
        out.push_back(std::move(h));
    };
    if (s.records != nullptr)
        s.records->for_each(look);
    else
        for (const ScoreBar& b : s.music.bars) look(b);
}

}  // namespace melodine::hints
