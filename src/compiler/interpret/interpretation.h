// Everything the interpretation of the music reads and changes: the
// score's lines, the settings the header gave, the voices, and the sink
// its events go to. Nothing else of the run is reachable from here.
#pragma once

#include <cstdint>

#include "compiler/diag/diagnostics.h"
#include "compiler/header/score_settings.h"
#include "compiler/interpret/voices.h"
#include "compiler/read/line_store.h"

namespace melodine {

class FileService;
struct EventWriter;
struct InstrumentBank;
struct Reporter;

struct Interpretation {
    Interpretation(const LineStore& score_lines, Reporter& reporter, EventWriter& sink,
                   InstrumentBank& instruments, FileService& instrument_files)
        : lines(score_lines), report(reporter), events(sink), bank(instruments), files(instrument_files) {}

    const LineStore& lines;
    Reporter& report;
    EventWriter& events;   // the music stream
    InstrumentBank& bank;  // grows as [INS=] names new instruments
    FileService& files;    // where the instrument files are read

    ScoreSettings settings;  // tempo and key change as the music goes
    VoiceTable voices{};
    VoiceState* current_voice = nullptr;  // the voice taking its step
    uint8_t current_character = 0;
    uint32_t tempo_changes = 0;  // each one moves every voice's time
};

// The score line of the voice being interpreted: the line of its diagnostics.
inline unsigned voice_line(const Interpretation& run) {
    const VoiceState* v = run.current_voice;
    return v == nullptr || v->current_line.is_null() ? 0 : run.lines.line_number(v->current_line);
}

// Where a diagnostic of the current voice belongs: its line and its bar.
inline Where in_voice(const Interpretation& run) { return {voice_line(run), run.current_voice}; }

}  // namespace melodine
