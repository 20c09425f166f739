// melo build SCORE [-o OUT.ORK]
#include <cstdio>

#include "melo/arguments.h"
#include "melo/commands_list.h"
#include "melo/findings.h"
#include "melo/output_file.h"
#include "platform/output_file.h"
#include "platform/host_paths.h"

namespace melo {

namespace {

constexpr std::string_view kUsage = "usage: melo build SCORE [-o OUT.ORK]\n";
constexpr std::string_view kDetails =
    "Writes the module melodine would write, byte for byte: beside the score with\n"
    "its base name and .ORK (.ork for a lower-case score name), or to OUT.ORK.\n"
    "The diagnostics and notes are those of `melo check`. After an error nothing\n"
    "is written.\n\n"
    "  -o OUT.ORK  where the module goes\n";

}  // namespace

int run_build(const Arguments& args) {
    const ParsedArguments p = parse_arguments(args, {{"-o", true}, {"--output", true}});
    if (p.help) return print_help(kUsage, kDetails);
    if (!p.error.empty()) return usage_error("build", kUsage, p.error);
    if (p.operands.size() != 1) return usage_error("build", kUsage, "give one score");
    const std::string& path = p.operands[0];
    std::string out = p.has("-o") ? p.options.at("-o") : p.has("--output") ? p.options.at("--output") : "";
    if (out.empty()) out = melodine::module_path_for(path);
    CompiledScore score;
    std::string error;
    if (output_is_input(path, out, "score", error)) {
        std::fprintf(stderr, "melo: %s\n", error.c_str());
        return kExitFailure;
    }
    // The module goes to its file as the compile hands it on, never held
    // whole; the file takes its name only once the findings say no error.
    melodine::OutputFile file;
    bool opened = false;
    std::string write_error;
    const auto to_file = [&](std::span<const uint8_t> piece) {
        if (!write_error.empty()) return;
        if (!opened) opened = file.open(out, write_error);
        if (opened) file.write(piece.data(), piece.size(), write_error);
    };
    // Most often the spill file becomes the module: made in the module's
    // directory, it is taken whole and only named, its bytes never copied.
    const auto take_file = [&](int fd) { return write_error.empty() && !opened && file.adopt(out, fd); };
    const CompileNeeds needs{.notes = false,
                             .bars = false,
                             .module_sink = to_file,
                             .spill_directory = melodine::directory_to_become(out),
                             .module_file = take_file};
    if (!compile_score_file(path, score, error, needs)) {
        std::fprintf(stderr, "melo: %s\n", error.c_str());
        return kExitFailure;
    }
    print_findings(path, score);
    if (score.result.has_errors() || (!score.result.module_handed_on && write_error.empty())) {
        std::fprintf(stderr, "melo: %s: no module written\n", path.c_str());
        return kExitFailure;
    }
    if (!write_error.empty() || !file.commit(write_error)) {
        std::fprintf(stderr, "melo: %s\n", write_error.c_str());
        return kExitFailure;
    }
    return kExitOk;
}

}  // namespace melo
