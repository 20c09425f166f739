// melo roll SCORE OUT.svg|OUT.png
#include <cstdio>

#include "melo/arguments.h"
#include "melo/commands_list.h"
#include "melo/findings.h"
#include "melo/output_file.h"
#include "melo/score_roll.h"
#include "platform/run_program.h"

namespace melo {

namespace {

constexpr std::string_view kUsage = "usage: melo roll SCORE OUT.svg|OUT.png\n";
constexpr std::string_view kDetails =
    "Draws the piano roll of the score: time across at the module's seconds, pitch\n"
    "up, a colour for each voice, drums as marks on lanes of their own, and the\n"
    "bars where the time signatures and tempo switches put them, numbered as in\n"
    "`melo check`. A PNG is drawn from the SVG by rsvg-convert (librsvg).\n";

}  // namespace

int run_roll(const Arguments& args) {
    const ParsedArguments p = parse_arguments(args, {});
    if (p.help) return print_help(kUsage, kDetails);
    if (!p.error.empty()) return usage_error("roll", kUsage, p.error);
    if (p.operands.size() != 2) return usage_error("roll", kUsage, "give a score and an output file");
    const std::string& out = p.operands[1];
    const bool png = has_extension(out, ".png");
    if (!png && !has_extension(out, ".svg"))
        return usage_error("roll", kUsage, "the output must end in .svg or .png");

    CompiledScore score;
    if (!compile_for_output(p.operands[0], score, "no roll drawn", out)) return kExitFailure;
    std::string error;
    const std::string svg = fm::piano_roll_svg(score_roll(score.result.music, score.path));
    const std::vector<uint8_t> bytes(svg.begin(), svg.end());
    if (!png) {
        if (!write_file_replacing(out, bytes, error)) {
            std::fprintf(stderr, "melo: %s\n", error.c_str());
            return kExitFailure;
        }
        return kExitOk;
    }
    PendingFile drawing(out + ".svg");
    PendingFile picture(out);
    if (!drawing.ok() || !picture.ok()) {
        std::fprintf(stderr, "melo: %s\n", (drawing.ok() ? picture : drawing).error().c_str());
        return kExitFailure;
    }
    if (!write_file_replacing(drawing.temp_path(), bytes, error)) {
        std::fprintf(stderr, "melo: %s\n", error.c_str());
        return kExitFailure;
    }
    const int status = platform::run_program(
        "rsvg-convert", {"-f", "png", "-o", picture.temp_path(), drawing.temp_path()}, error);
    if (status != 0) {
        std::fprintf(stderr, "melo: %s: %s\n", out.c_str(),
                     error.empty() ? "rsvg-convert could not draw the PNG" : error.c_str());
        return kExitFailure;
    }
    if (!picture.commit()) {
        std::fprintf(stderr, "melo: %s\n", picture.error().c_str());
        return kExitFailure;
    }
    return kExitOk;
}

}  // namespace melo
