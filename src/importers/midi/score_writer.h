// The score's text: dot commands, then each voice in lines of whole bars
// that begin with the voice's octave letter, so that every line reads on
// its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "importers/midi/arrangement.h"
#include "importers/midi/pitch_spelling.h"
#include "importers/midi/quantiser.h"
#include "importers/midi/timeline.h"

namespace midi_import {

// Lines stay within this many characters, voice header included (the
// compiler reads 158).
inline constexpr std::size_t kLineLimit = 150;

struct ScorePlan {
    std::string title;
    std::string remark;
    std::vector<std::string> comments;  // lines of the opening comment
    Key key;
    int tempo = 120;
    bool percussion = false;
    std::vector<Bar> bars;
    std::vector<VoicePlan> voices;
};

std::string instrument_name(const PlacedNote& note);

std::string write_score(const ScorePlan& plan);

}  // namespace midi_import
