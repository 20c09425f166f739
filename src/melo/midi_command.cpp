// melo midi SCORE OUT.mid
#include <cstdio>

#include "melo/arguments.h"
#include "melo/commands_list.h"
#include "melo/findings.h"
#include "melo/output_file.h"
#include "melo/score_midi.h"

namespace melo {

namespace {

constexpr std::string_view kUsage = "usage: melo midi SCORE OUT.mid\n";
// Help text only: the ticks and channels it promises come from score_midi, so a change there has
// to be repeated here.
constexpr std::string_view kDetails =
    "Writes a Standard MIDI File (format 1) straight from the score, for a DAW:\n"
    "480 ticks a quarter, so every note is on its grid; tempo, time and key\n"
    "signatures where the score sets them; one track per voice, named after the\n"
    "voice and its instrument (\"M1 FLUTE\"); melody voices on channels 1 to 16\n"
    "without 10, percussion-mode drums on channel 10 with the General MIDI notes;\n"
    "markers as marker events, sides as pan.\n";

}  // namespace

// Help is answered before any error, and the operand count is checked before the operands are
// indexed. The score is compiled before the output is written, so a score that fails to compile
// returns before write_file_replacing is reached.
int run_midi(const Arguments& args) {
    const ParsedArguments p = parse_arguments(args, {});
    if (p.help) return print_help(kUsage, kDetails);
    if (!p.error.empty()) return usage_error("midi", kUsage, p.error);
    if (p.operands.size() != 2) return usage_error("midi", kUsage, "give a score and an output file");
    CompiledScore score;
    if (!compile_for_output(p.operands[0], score, "no MIDI file written", p.operands[1])) return kExitFailure;
    std::string error;
    // `error` is filled by the call and printed only when it returns false.
    if (!write_file_replacing(p.operands[1], score_midi(score.result.music), error)) {
        std::fprintf(stderr, "melo: %s\n", error.c_str());
        return kExitFailure;
    }
    return kExitOk;
}

}  // namespace melo
