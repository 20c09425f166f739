// melo abc SCORE OUT.abc
#include <cstdio>

#include "melo/arguments.h"
#include "melo/commands_list.h"
#include "melo/export/abc.h"
#include "melo/findings.h"
#include "melo/output_file.h"

namespace melo {

namespace {

constexpr std::string_view kUsage = "usage: melo abc SCORE OUT.abc\n";
constexpr std::string_view kDetails =
    "Writes the score as ABC 2.1, for abc2midi, abcm2ps and the folk tune world:\n"
    "one V: per voice (the drums on MIDI channel 10, one V: for each layer of\n"
    "them), M:, K: and Q: where they change, bars as written, ties and triplets.\n";

}  // namespace

// Help is answered before the error and the operand count are looked at, so asking for it needs no
// score.
int run_abc(const Arguments& args) {
    // The empty rule list means this command defines no options of its own; it works from two
    // operands.
    const ParsedArguments p = parse_arguments(args, {});
    if (p.help) return print_help(kUsage, kDetails);
    if (!p.error.empty()) return usage_error("abc", kUsage, p.error);
    if (p.operands.size() != 2) return usage_error("abc", kUsage, "give a score and an output file");
    CompiledScore score;
    if (!compile_for_output(p.operands[0], score, "no ABC written", p.operands[1])) return kExitFailure;
    const melodine::ScoreMusic& music = score.result.music;
    // The whole text is built in memory before the output file is touched.
    const std::string abc = notation::write_abc(notation::build_notation(music));
    std::string error;
    // The braces pass a view of abc's bytes, not a copy, so abc has to outlive this call.
    if (!write_file_replacing(p.operands[1], {reinterpret_cast<const uint8_t*>(abc.data()), abc.size()},
                              error)) {
        std::fprintf(stderr, "melo: %s\n", error.c_str());
        return kExitFailure;
    }
    return kExitOk;
}

}  // namespace melo
