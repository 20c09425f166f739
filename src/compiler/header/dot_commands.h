// The header lines before the music: title, composer, remark, tempo, tick
// rate, key, letter notes, channel assignments, instrument directory.
#pragma once

#include <optional>
#include <string>

#include "compiler/diag/diagnostics.h"
#include "compiler/header/channels.h"
#include "compiler/header/module_header.h"
#include "compiler/header/score_settings.h"

namespace melodine {

class LineStore;
struct Reporter;

// What the header lines give the rest of the run.
struct ScoreHeader {
    ScoreSettings settings;
    OrkHeader module;                                 // its texts, tempo and tick rate
    ChannelTable channels;                            // the .CHANNEL assignments
    std::optional<std::string> instrument_directory;  // .TMBPATH, as written
};

// Runs the header lines: every line before the first voice line.
ScoreHeader run_dot_commands(const LineStore& lines, Reporter& report);
// One header line, numbered `line_number`.
void run_dot_command(ScoreHeader& header, const LineStore& lines, Reporter& report, char* text,
                     unsigned line_number);
// Reads a key such as "C", "#F" or "@B": true and the offset in semitones
// above A when valid. At level 2 the key is shown, with the voice's line
// and bar when `where` names a voice.
bool parse_key(Reporter& report, const char* text, int& offset, Where where);

}  // namespace melodine
