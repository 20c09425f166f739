// What a hint rule is given, the rules, and the helpers they share.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/bar_records.h"
#include "compiler/compile.h"
#include "compiler/score_places.h"

namespace melodine::hints {

struct HintScore {
    const ScorePlaces& places;
    const std::vector<Diagnostic>& diagnostics;
    const ScoreMusic& music;
    const BarRecords* records = nullptr;  // the bars, when music.bars is not kept
    uint32_t first_music = 0;             // the compiler's number of the first voice line; 0: none
    bool line5 = false;                   // .LINE5 before the music
};

using Rule = void (*)(const HintScore&, std::vector<Hint>&);

void cut_line(const HintScore& s, std::vector<Hint>& out);
void swallowing_header(const HintScore& s, std::vector<Hint>& out);
void late_header_line(const HintScore& s, std::vector<Hint>& out);
void key_spelling(const HintScore& s, std::vector<Hint>& out);
void unplayed_last_note(const HintScore& s, std::vector<Hint>& out);
void bar_length(const HintScore& s, std::vector<Hint>& out);
void voices_disagree(const HintScore& s, std::vector<Hint>& out);

// A hint at the compiler's line and column (0: the whole line).
Hint hint_at(const HintScore& s, Hint::Kind kind, uint32_t line, uint32_t column, std::string text);
// The file place of the byte at `offset` of the compiler's line `line`
// as written (not as tidied).
FilePlace raw_place(const HintScore& s, uint32_t line, std::size_t offset);
// The bar of `voice` that holds the compiler's place: the first whose
// closing '|' stands at or after it, or the voice's unclosed last bar.
std::optional<int> bar_of_place(const HintScore& s, int voice, uint32_t line, uint32_t column);
bool is_dot_command(const NormalisedText& l, std::string_view name);
std::string upper(std::string s);
std::string beats_text(uint32_t units);

}  // namespace melodine::hints
