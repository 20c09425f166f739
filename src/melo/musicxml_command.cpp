// melo musicxml SCORE OUT.musicxml|OUT.mxl
#include <cstdio>

#include "melo/arguments.h"
#include "melo/commands_list.h"
#include "melo/export/musicxml.h"
#include "melo/findings.h"
#include "melo/mxl_archive.h"
#include "melo/output_file.h"

namespace melo {

namespace {

constexpr std::string_view kUsage = "usage: melo musicxml SCORE OUT.musicxml|OUT.mxl\n";
constexpr std::string_view kDetails =
    "Writes the score as MusicXML 4.0 (partwise) for notation programs, from the\n"
    "score's own music: one part per voice (\"M1 FLUTE\"), the drums of percussion\n"
    "mode as one percussion part; measures as written, 480 divisions a quarter,\n"
    "notes tied across bar lines, dots and triplets, spelt in the key; tempo,\n"
    "markers, instruments, sides and velocities as directions and sounds.\n"
    "An output name ending in .mxl (in any case) gets the compressed form (a zip).\n";

// Writes the archive to the pending file's temporary path and commits it only once write_mxl has
// succeeded. Opening and committing report through the file's own error, while write_mxl fills
// `error` itself, so each false return leaves a message for the caller to print.
bool write_compressed(const std::string& target, const std::string& xml, std::string& error) {
    PendingFile file(target);
    if (!file.ok()) {
        error = file.error();
        return false;
    }
    if (!write_mxl(file.temp_path(), xml, error)) return false;
    if (!file.commit()) {
        error = file.error();
        return false;
    }
    return true;
}

}  // namespace

int run_musicxml(const Arguments& args) {
    const ParsedArguments p = parse_arguments(args, {});
    if (p.help) return print_help(kUsage, kDetails);
    if (!p.error.empty()) return usage_error("musicxml", kUsage, p.error);
    if (p.operands.size() != 2) return usage_error("musicxml", kUsage, "give a score and an output file");
    CompiledScore score;
    if (!compile_for_output(p.operands[0], score, "no MusicXML written", p.operands[1])) return kExitFailure;
    // A reference into `score`, which has to outlive the building of the notation.
    const melodine::ScoreMusic& music = score.result.music;
    const std::string xml = notation::write_musicxml(notation::build_notation(music));
    const std::string& out = p.operands[1];
    std::string error;
    // The output name alone picks the form: "a.mxl" is compressed, while any other ending, such as
    // "a.xml", gets the plain text. The plain branch passes a view of the bytes of `xml`, not a
    // copy, so the string must stay unchanged during the call.
    const bool written =
        has_extension(out, ".mxl")
            ? write_compressed(out, xml, error)
            : write_file_replacing(out, {reinterpret_cast<const uint8_t*>(xml.data()), xml.size()}, error);
    // Both branches leave their reason in `error`, so one report serves them.
    if (!written) {
        std::fprintf(stderr, "melo: %s\n", error.c_str());
        return kExitFailure;
    }
    return kExitOk;
}

}  // namespace melo
