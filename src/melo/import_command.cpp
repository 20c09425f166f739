/*
 * Reads the whole command line first, then settles and checks the output path, and only then
 * touches the MIDI data, which goes through memory from read_whole_file to import_midi to
 * write_file_replacing. Each step that fails prints its message to standard error and returns at
 * once, so a score is written only after the conversion has succeeded. Mistakes on the command
 * line give kExitUsage, and failures after that give kExitFailure.
 */
#include "melo/import_command.h"

#include <cstdio>
#include <string>
#include <vector>

#include "importers/midi/midi_import.h"
#include "melo/output_file.h"
#include "platform/host_paths.h"

namespace melo {
namespace {

constexpr const char* kUsage = "usage: melo import SONG.mid [-o SONG.ftm]\n";

constexpr const char* kHelp =
    "usage: melo import SONG.mid [-o SONG.ftm]\n"
    "\n"
    "Turns a Standard MIDI File (format 0 or 1) into a score: the notes on the\n"
    "finest grid the music needs, each MIDI channel in monophonic voices, the\n"
    "drums (channel 10) in percussion mode on channels 12 to 16, program\n"
    "changes as [INS=GMnnn] and drum keys as [INS=GMDnn] from the General MIDI\n"
    "instrument set, velocities as [VEL=], tempo and time signature changes at\n"
    "bar starts, and the key from the key signature or from the notes.\n"
    "\n"
    "The score is written beside the MIDI file with the extension .ftm, unless\n"
    "-o names it. An existing file is never replaced unless -o names it.\n"
    "A song longer than 50000 quarter notes (over four hours at 200 beats a\n"
    "minute) is refused before any work; --max-quarters N takes up to N.\n"
    "A report goes to standard error: notes in and out, what was dropped and\n"
    "why, the grid and the largest timing shift.\n"
    "\n"
    "Exit status: 0 when the score is written, 1 when the MIDI file cannot be\n"
    "read or is damaged or the score cannot be written, 2 for a wrong command line.\n";

// The last dot starts an extension only if it comes after the last slash and is not the first
// character behind it. So songs/tune.mid gives songs/tune.ftm, while a.b/song, whose dot is in the
// folder, gives a.b/song.ftm.
std::string default_output(const std::string& input) {
    const std::size_t slash = input.find_last_of('/');
    const std::size_t dot = input.find_last_of('.');
    const bool has_ext = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    return (has_ext ? input.substr(0, dot) : input) + ".ftm";
}

// Drops the folders and then the last extension: songs/tune.v2.mid gives tune.v2. A name whose
// only dot is its first character is kept whole.
std::string stem(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = base.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
}

}  // namespace

// A whole number from 1, as --max-quarters takes it.
bool parse_count(const std::string& text, uint64_t& count) {
    // Twelve digits stay below 10^12, so the multiplication by ten below cannot overflow 64 bits.
    // Leading zeros count towards the twelve.
    if (text.empty() || text.size() > 12) return false;
    // The digits go straight into the caller's variable, so a refused text such as 12x leaves 12
    // behind; run_import gives up on false and never uses it.
    count = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        count = count * 10 + static_cast<uint64_t>(c - '0');
    }
    return count >= 1;
}

int run_import(const Arguments& args) {
    std::string input, output;
    bool named_output = false;
    uint64_t max_quarters = midi_import::kDefaultMaxQuarters;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Arguments are taken from left to right, so help is given only if nothing before it was
        // refused.
        if (a == "--help" || a == "-h") {
            std::fputs(kHelp, stdout);
            return kExitOk;
        }
        if (a == "-o") {
            if (i + 1 >= args.size() || named_output) {
                std::fputs(kUsage, stderr);
                return kExitUsage;
            }
            // The next argument is the path whatever it looks like, even with a leading dash.
            output = args[++i];
            named_output = true;
        } else if (a == "--max-quarters") {
            // parse_count writes into max_quarters itself, so when the option is repeated the last
            // value holds.
            if (i + 1 >= args.size() || !parse_count(args[i + 1], max_quarters)) {
                std::fprintf(stderr, "melo import: --max-quarters takes a whole number from 1\n%s", kUsage);
                return kExitUsage;
            }
            ++i;
        } else if (a.size() > 1 && a[0] == '-') {
            // A lone dash does not get here, because of the size test: it is taken as the input's
            // path.
            std::fprintf(stderr, "melo import: unknown option '%s'\n%s", a.c_str(), kUsage);
            return kExitUsage;
        } else if (input.empty()) {
            input = a;
        } else {
            std::fputs(kUsage, stderr);
            return kExitUsage;
        }
    }
    // An explicit but empty -o has to be caught here, since the default name is formed only when
    // -o is absent.
    if (input.empty() || (named_output && output.empty())) {
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }
    // Only the derived name is tested for an existing file; naming the output with -o is the
    // user's consent to replace it.
    if (!named_output) {
        output = default_output(input);
        if (melodine::path_exists(output)) {
            std::fprintf(stderr, "melo import: %s: the file exists; name it with -o to replace it\n",
                         output.c_str());
            return kExitFailure;
        }
    }
    std::string bytes;
    std::string error;
    // Tested before anything is written, because -o could name the MIDI file itself and the score
    // would then replace its own source.
    if (output_is_input(input, output, "MIDI file", error)) {
        std::fprintf(stderr, "melo import: %s\n", error.c_str());
        return kExitFailure;
    }
    if (!read_whole_file(input, bytes, error)) {
        std::fprintf(stderr, "melo import: %s\n", error.c_str());
        return kExitFailure;
    }
    midi_import::ImportOptions options;
    // Taken from the MIDI file's name, not from the name given with -o.
    options.fallback_title = stem(input);
    options.max_quarters = max_quarters;
    midi_import::ImportResult result;
    // The importer gets a view into bytes, not a copy, so bytes has to stay alive and unchanged
    // during the call.
    if (!midi_import::import_midi({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, options,
                                  result, error)) {
        std::fprintf(stderr, "melo import: %s: %s\n", input.c_str(), error.c_str());
        return kExitFailure;
    }
    if (!write_file_replacing(
            output, {reinterpret_cast<const uint8_t*>(result.score.data()), result.score.size()}, error)) {
        std::fprintf(stderr, "melo import: %s\n", error.c_str());
        return kExitFailure;
    }
    // Printed last, so a report is seen only for a score that has been written.
    std::fputs(midi_import::format_report(input, result.report).c_str(), stderr);
    return kExitOk;
}

}  // namespace melo
