// What a caller of the compile API sees of a run besides its messages:
// every diagnostic as it is raised, every note and change as it is
// written. The command line sets none, and pays one test per event.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/compile.h"

namespace melodine {

struct Interpretation;
struct OrkHeader;
struct VoiceState;

struct RaisedDiagnostic {
    bool error = false;
    int number = 0;  // 0 to 20, as the tables count them
    unsigned line = 0;
    const VoiceState* voice = nullptr;  // whose bar the message names
    std::vector<std::string> arguments;
    std::string message;  // after "61nn: ", without the final '.'
    std::string text;     // the whole printed line, without its newline
};

class CompileObserver {
public:
    virtual ~CompileObserver() = default;
    virtual void diagnostic(const RaisedDiagnostic& d) = 0;
    // The header is done and the voices are about to be interpreted.
    virtual void interpretation_starts(const Interpretation& run, const OrkHeader& header) = 0;
    // A note-on written for the current voice at its `time`.
    virtual void note_on(const Interpretation& run, uint64_t time, uint8_t note, uint8_t velocity) = 0;
    // The current voice's note ends at `time`.
    virtual void note_off(const Interpretation& run, uint64_t time) = 0;
    // False: note_on and note_off are never called, for an observer that
    // keeps no notes (a check pays no call per note then).
    virtual bool wants_notes() const { return true; }
    // A switch or command of the current voice took effect at its time.
    virtual void change(const Interpretation& run, ScoreChange::Kind kind, int value, int value2,
                        std::string_view text) = 0;
    // The tempo changed when voice 1 had reached `time`: the time of every
    // voice still playing counts from there on.
    virtual void rebase(const Interpretation& run, uint64_t time) = 0;
    // The current voice's bar line, read at its `time`: the bar it ends is
    // still the voice's (its number, its `bar_check`).
    virtual void bar_ends(const Interpretation& run) = 0;
    // The bar that did not add up, just before its warning.
    virtual void bar_timing(uint32_t expected, uint32_t actual) = 0;
    // The run is over: every voice stands where it ended.
    virtual void run_ends(const Interpretation& run) = 0;
};

}  // namespace melodine
