// The silent mistakes: each rule in a file of its own, run over the
// score's lines as the compiler reads them and the compile's records.
#pragma once

#include <vector>

#include "compiler/bar_records.h"
#include "compiler/compile.h"
#include "compiler/score_places.h"

namespace melodine {

// Every rule's hints, ordered by their place in the file.
// `records`, when set, holds the bars in place of music.bars.
std::vector<Hint> find_hints(const ScorePlaces& places, const std::vector<Diagnostic>& diagnostics,
                             const ScoreMusic& music, const BarRecords* records = nullptr);

}  // namespace melodine
