// melo roll SCORE OUT.svg|OUT.png
#include <cstdio>

#include "melo/arguments.h"
#include "melo/commands_list.h"
#include "melo/findings.h"
#include "melo/output_file.h"
#include "melo/roll_png.h"
#include "melo/score_roll.h"
#include "platform/output_file.h"

namespace melo {

using melodine::write_whole_file;

namespace {

constexpr std::string_view kUsage = "usage: melo roll SCORE OUT.svg|OUT.png\n";
constexpr std::string_view kDetails =
    "Draws the piano roll of the score: time across at the module's seconds, pitch\n"
    "up, a colour for each voice, drums as marks on lanes of their own, and the\n"
    "bars where the time signatures and tempo switches put them, numbered as in\n"
    "`melo check`. A PNG is drawn from the same marks as the SVG, with cairo.\n";

}  // namespace

// Faulty arguments end in a usage error before any work is done; a failure to compile, draw or
// write ends in kExitFailure.
int run_roll(const Arguments& args) {
    const ParsedArguments p = parse_arguments(args, {});
    if (p.help) return print_help(kUsage, kDetails);
    if (!p.error.empty()) return usage_error("roll", kUsage, p.error);
    if (p.operands.size() != 2) return usage_error("roll", kUsage, "give a score and an output file");
    const std::string& out = p.operands[1];
    // The ending alone picks the renderer, and it is checked before the score is compiled, so a
    // wrong name costs no compiling.
    const bool png = has_extension(out, ".png");
    if (!png && !has_extension(out, ".svg"))
        return usage_error("roll", kUsage, "the output must end in .svg or .png");

    CompiledScore score;
    if (!compile_for_output(p.operands[0], score, "no roll drawn", out)) return kExitFailure;
    std::string error;
    // Both formats start from this one picture, so a change to what the roll shows belongs in
    // score_roll and not in a branch below.
    const fm::RollPicture picture = score_roll(score.result.music, score.path);
    // The SVG is built whole in memory and written in one call, while write_roll_png draws and
    // writes piece by piece. Either sets `error` on failure, and it is printed below without
    // adding a path.
    const bool written =
        png ? write_roll_png(picture, out, error) : write_whole_file(out, fm::piano_roll_svg(picture), error);
    if (!written) {
        std::fprintf(stderr, "melo: %s\n", error.c_str());
        return kExitFailure;
    }
    return kExitOk;
}

}  // namespace melo
