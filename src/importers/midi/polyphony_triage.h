// No more notes at once than the chip sounds. Where the music has more,
// what gives way, in this order: a drum hit of one sound (snare, tom...)
// struck again within a thirty-second while the first sounds (a flam)
// becomes one hit; then held notes end
// early, the inner ones before the highest and the lowest (the melody and
// the bass), oldest first; only then are new notes dropped, the quietest
// inner ones first, the highest and the lowest only when nothing else is
// left.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "importers/midi/arrangement.h"

namespace midi_import {

inline constexpr uint32_t kFlam = 60;  // units: a thirty-second

struct Triage {
    std::size_t cut_short = 0;
    std::size_t dropped = 0;
    std::size_t flams = 0;
    std::vector<uint32_t> dropped_at;  // the start of every note dropped
};

// `notes` by start; gives them back without the dropped ones.
void limit_polyphony(std::vector<PlacedNote>& notes, int pool, Triage& out);

}  // namespace midi_import
