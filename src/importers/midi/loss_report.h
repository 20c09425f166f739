// What the score cannot carry, kind by kind, with exact counts: lines for
// the report on standard error and for the score's opening comment.
#pragma once

#include <string>
#include <vector>

#include "importers/midi/midi_song.h"
#include "importers/midi/timeline.h"

namespace midi_import {

struct ImportReport;

// A bend reaching further than a semitone and staying there for at least a
// thirty-second note is a fall or a scoop worth naming; the others are
// counted.
inline constexpr double kLargeBend = 1.0;  // semitones

bool large_bend(const Bend& b, uint32_t division);

// `bars` and `origin` place what is named (file units less `origin`).
std::vector<std::string> loss_lines(const MidiSong& song, const ImportReport& report,
                                    const std::vector<Bar>& bars, uint32_t origin);

}  // namespace midi_import
