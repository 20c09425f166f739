// melo fmt [--check | --stdout] SCORE...
#include "melo/fmt/fmt_command.h"

#include <cstdio>
#include <filesystem>

#include "melo/arguments.h"
#include "melo/fmt/score_format.h"
#include "melo/output_file.h"

namespace melo {

namespace {

constexpr std::string_view kUsage = "usage: melo fmt [--check | --stdout] SCORE...\n";
constexpr std::string_view kDetails =
    "Lines the voices of each score up bar by bar, as a tracker shows them: in every\n"
    "block of voice lines that stand together, the bar lines of all voices in the\n"
    "same columns, the blanks inside a bar as the compiler reads them, comments kept\n"
    "in a column after the music. The score plays exactly as before: the formatted\n"
    "text is compiled beside the original and written only when both give the same\n"
    "module. A line the compiler reads in pieces (over 158 characters) stays as it is.\n"
    "Each score is rewritten in place (under a temporary name, then renamed) when\n"
    "its layout changes.\n\n"
    "  --check   write nothing; name each score that would change on standard output\n"
    "  --stdout  print the formatted score instead of rewriting it (one score)\n\n"
    "Exit status: 0; with --check 1 when a score would change; 1 after an error;\n"
    "2 for a wrong command line.\n";

// `changed` means the layout differs from the file's, whether or not anything was written: --check
// and --stdout return it too.
enum class Outcome { unchanged, changed, failed };

// Reads, formats and verifies the score in the same way for every mode; only then do the modes
// part, into printing the text, naming the file or rewriting it.
Outcome format_file(const std::string& path, bool check, bool to_stdout) {
    std::string text, error;
    if (!read_whole_file(path, text, error)) {
        std::fprintf(stderr, "melo fmt: %s\n", error.c_str());
        return Outcome::failed;
    }
    const std::string formatted = format_score(text);
    // The two compilations are spared when the text came out the same. As this stands before the
    // modes part, a layout that alters the music fails under --check and --stdout too, with
    // nothing on standard output.
    if (formatted != text && !plays_the_same(text, formatted)) {
        std::fprintf(stderr, "melo fmt: %s: the layout would change the music; left as it is\n",
                     path.c_str());
        return Outcome::failed;
    }
    if (to_stdout) {
        // fwrite may only fill the buffer, so the flush is needed to notice a failure such as a
        // full disk while it can still be reported.
        if (std::fwrite(formatted.data(), 1, formatted.size(), stdout) != formatted.size() ||
            std::fflush(stdout) != 0) {
            std::fprintf(stderr, "melo fmt: standard output: cannot write\n");
            return Outcome::failed;
        }
        return formatted == text ? Outcome::unchanged : Outcome::changed;
    }
    // Comes after the --stdout branch, which has to print a score even when it is already in
    // shape. From here on an unchanged file is not touched and keeps its modification time.
    if (formatted == text) return Outcome::unchanged;
    if (check) {
        std::printf("%s\n", path.c_str());
        return Outcome::changed;
    }
    // Through a link the file it names is rewritten; the link stays.
    std::error_code ec;
    // Replacing works by renaming, which would put a regular file where the link was, so the link
    // is resolved first.
    const std::filesystem::path target = std::filesystem::is_symlink(path, ec)
                                             ? std::filesystem::canonical(path, ec)
                                             : std::filesystem::path(path);
    // Covers both calls: if is_symlink fails it returns false and the plain path is taken, but
    // `ec` stays set.
    if (ec) {
        std::fprintf(stderr, "melo fmt: %s: %s\n", path.c_str(), ec.message().c_str());
        return Outcome::failed;
    }
    // Only a view of `formatted`, which must outlive the write.
    const auto* bytes = reinterpret_cast<const uint8_t*>(formatted.data());
    if (!write_file_replacing(target.string(), {bytes, formatted.size()}, error)) {
        std::fprintf(stderr, "melo fmt: %s\n", error.c_str());
        return Outcome::failed;
    }
    return Outcome::changed;
}

}  // namespace

int run_fmt(const Arguments& args) {
    const ParsedArguments p = parse_arguments(args, {{"--check"}, {"--stdout"}});
    if (p.help) return print_help(kUsage, kDetails);
    if (!p.error.empty()) return usage_error("fmt", kUsage, p.error);
    if (p.operands.empty()) return usage_error("fmt", kUsage, "no score given");
    const bool check = p.has("--check"), to_stdout = p.has("--stdout");
    if (check && to_stdout) return usage_error("fmt", kUsage, "--check and --stdout go alone");
    if (to_stdout && p.operands.size() > 1) return usage_error("fmt", kUsage, "--stdout takes one score");
    bool failed = false, would_change = false;
    // A failure does not end the loop, so the remaining scores are still formatted or checked.
    for (const std::string& path : p.operands) {
        const Outcome outcome = format_file(path, check, to_stdout);
        failed = failed || outcome == Outcome::failed;
        would_change = would_change || outcome == Outcome::changed;
    }
    // Failure is tested first, so it decides the status in every mode.
    if (failed) return kExitFailure;
    // Changes count only under --check: rewriting three scores, or printing one that differs,
    // still exits with success.
    return check && would_change ? kExitFailure : kExitOk;
}

}  // namespace melo
