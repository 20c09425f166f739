// melo play SCORE [--from BAR] [--watch] [-o OUT.wav|OUT.flac]
#include <cstdio>

#include "melo/arguments.h"
#include "melo/commands_list.h"
#include "melo/findings.h"
#include "melo/play_session.h"

namespace melo {

namespace {

constexpr std::string_view kUsage = "usage: melo play SCORE [--from BAR] [--watch] [-o OUT.wav|OUT.flac]\n";
constexpr std::string_view kDetails =
    "Compiles the score in memory and plays it through the software FM driver,\n"
    "writing nothing beside the score. The output is the audio device, or what\n"
    "ORKPLAY names (none, or a file ending in .wav or .flac), as for melodine's /P.\n"
    "On a terminal a status line shows bar, beat, seconds and marker; any key stops.\n\n"
    "  --from BAR  start at that bar, with every voice's instrument, mode and side\n"
    "  --watch     keep running: each save of the score or of one of its\n"
    "              instruments is compiled; without errors the new version plays on\n"
    "              from the bar of the change (or the bar playing, if later), with\n"
    "              errors the old one goes on. Ctrl-C or a key stops.\n"
    "  -o OUT      render to a WAV or FLAC file instead\n";

}  // namespace

// Takes one to six digits and nothing else, so the value stays below 1000000 and cannot overflow
// an int. "012" gives 12; "0", "+3" and an empty text are refused. After a refusal `bar` may hold
// a partial value: "12x" leaves 12 in it.
bool parse_bar(const std::string& text, int& bar) {
    if (text.empty() || text.size() > 6) return false;
    bar = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        bar = bar * 10 + (c - '0');
    }
    return bar >= 1;
}

int run_play(const Arguments& args) {
    // The options marked true take a value, which is read below with options.at.
    const ParsedArguments p =
        parse_arguments(args, {{"--from", true}, {"--watch"}, {"-o", true}, {"--output", true}});
    // Help is tested before the errors, so that it is still given when the parser has also set an
    // error.
    if (p.help) return print_help(kUsage, kDetails);
    if (!p.error.empty()) return usage_error("play", kUsage, p.error);
    if (p.operands.size() != 1) return usage_error("play", kUsage, "give one score");
    PlayOptions options;
    options.watch = p.has("--watch");
    if (p.has("--from") && !parse_bar(p.options.at("--from"), options.from_bar))
        return usage_error("play", kUsage, "--from takes a bar number from 1");
    // With both spellings given, --output wins, because it is read last.
    if (p.has("-o")) options.output = p.options.at("-o");
    if (p.has("--output")) options.output = p.options.at("--output");

    CompiledScore score;
    // The session dereferences the compiled module without testing it, so only a score that has
    // passed this call may go on.
    if (!compile_for_output(p.operands[0], score, "nothing to play", options.output)) return kExitFailure;
    // The session takes the score over by move; `score` is not to be used after this.
    PlaySession session(std::move(score), options);
    return session.run();
}

}  // namespace melo
