/*
 * Turns the value of an instrument switch into a program change for the current voice. The value
 * becomes a file path, and the path's bare name is looked up in the bank; a miss loads the file
 * and appends the name, so that later uses find it without loading. When loading fails, no program
 * change is emitted.
 */
#include "compiler/interpret/instrument_change.h"

#include <cstdio>
#include <cstring>

#include "compiler/diag/reporter.h"
#include "compiler/emit/instruments.h"
#include "compiler/file_names.h"
#include "compiler/interpret/interpretation.h"
#include "compiler/interpret/voice_events.h"
#include "compiler/observer.h"

namespace melodine {

int find_instrument(Interpretation& run, const std::string& name) {
    if (run.report.level_detail()) {
        const VoiceState* v = run.current_voice;
        std::fprintf(run.report.out, "Channel %02d = %s (line %u - bar %d)\n", v ? v->channel + 1 : 0,
                     name.c_str(), voice_line(run), v ? v->bar_number : 0);
    }
    for (int i = 0; i < run.bank.count; ++i)
        if (run.bank.names[i] == name) return i + 1;
    return 0;
}

void select_instrument(Interpretation& run, const char* value) {
    std::string path;
    if (std::strpbrk(value, "\\/:") != nullptr) {
        path = value;
    } else {
        path = run.bank.directory;
        join_path(path, value);
    }
    force_extension(path, ".TMB");
    std::string name = strip_directory(path);
    if (const auto dot = name.rfind('.'); dot != std::string::npos) name.erase(dot);

    int n = find_instrument(run, name);
    if (n == 0 && load_instrument(run.bank, run.files, run.report, in_voice(run), path)) {
        // The name goes in at the old count, so the new entry has the position find_instrument
        // would return: with 3 entries it lands at index 3, n becomes 4 and program 3 is sent.
        run.bank.names[run.bank.count] = name;
        n = ++run.bank.count;
    }
    if (n == 0) return;
    emit_program_change(run, static_cast<uint8_t>(n - 1));
    if (run.report.observer != nullptr)
        run.report.observer->change(run, ScoreChange::Kind::instrument, n, 0, value);
}

}  // namespace melodine
