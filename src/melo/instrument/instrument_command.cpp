/*
 * Chooses a subcommand by the first argument and works on instrument files through an
 * InstrumentFile value in memory, filled from the file's bytes or from its text form. show only
 * reads, while make and set report all the errors they come across and write the file only when
 * there are none. load_instrument_file also serves the audition command, which parses its own
 * arguments.
 */
#include "melo/instrument/instrument_command.h"

#include <cstdio>

#include "instrument/instrument_text.h"
#include "melo/arguments.h"
#include "melo/output_file.h"

namespace melo {

namespace {

constexpr std::string_view kUsage =
    "usage: melo instrument show FILE.TMB\n"
    "       melo instrument make FILE.txt OUT.TMB\n"
    "       melo instrument set FILE.TMB FIELD=VALUE...\n"
    "       melo instrument audition FILE.TMB [-o OUT.wav] [--notes NOTES] [--octave N] [--watch]\n";
constexpr std::string_view kDetails =
    "Instrument files (.TMB) as text, one field a line:\n\n"
    "  show      print the file's text form\n"
    "  make      write the instrument file of a text form; each field that is\n"
    "            missing or out of range is reported with its line and range\n"
    "  set       change fields in place: carrier.attack=12 feedback=5 name=Bell\n"
    "  audition  play the instrument on a phrase (melo instrument audition --help)\n\n"
    "Fields: feedback, connection, and for the modulator and the carrier\n"
    "(modulator.attack, carrier.attack, ...): multiple, total_level,\n"
    "key_scale_level, attack, decay, sustain, release, waveform, envelope,\n"
    "key_scale_rate, vibrato, tremolo; and the name. Comments start with '#'.\n"
    "Header bytes past the name, register bits no field names, and bytes after\n"
    "the register set are kept in the lines header, spare and tail.\n";

// Gives back the exit status, so a caller can report and leave in a single return.
int fail(const std::string& sentence) {
    std::fprintf(stderr, "melo instrument: %s\n", sentence.c_str());
    return kExitFailure;
}

int usage(const std::string& message) { return usage_error("instrument", kUsage, message); }

int show(const Arguments& operands) {
    if (operands.size() != 1) return usage("show takes one instrument file");
    instrument::InstrumentFile file;
    std::string error;
    if (!load_instrument_file(operands[0], file, error)) return fail(error);
    std::fputs(instrument::instrument_text(file).c_str(), stdout);
    return kExitOk;
}

int make(const Arguments& operands) {
    if (operands.size() != 2) return usage("make takes a text file and the instrument file to write");
    const std::string& text_path = operands[0];
    std::string text, error;
    // Has to come before the write: with the same file named twice, the instrument's bytes would
    // replace the text they were made from.
    if (output_is_input(text_path, operands[1], "text file", error)) return fail(error);
    if (!read_whole_file(text_path, text, error)) return fail(error);
    instrument::InstrumentFile file;
    // The parser returns a list, so that one run can show several mistakes and not just the first.
    const std::vector<instrument::TextError> errors = instrument::parse_instrument_text(text, file);
    for (const instrument::TextError& e : errors) {
        const std::string place = e.line == 0 ? text_path : text_path + ":" + std::to_string(e.line);
        std::fprintf(stderr, "melo instrument make: %s: %s\n", place.c_str(), e.message.c_str());
    }
    if (!errors.empty())
        return fail(text_path + ": " + std::to_string(errors.size()) +
                    (errors.size() == 1 ? " error" : " errors") + "; nothing written");
    const std::vector<uint8_t> bytes = instrument::file_bytes(file);
    if (!write_file_replacing(operands[1], bytes, error)) return fail(error);
    return kExitOk;
}

// The changes are applied in the order given to the file's contents in memory; the file on disk
// stays as it is until every one has been accepted.
int set(const Arguments& operands) {
    if (operands.size() < 2) return usage("set takes an instrument file and FIELD=VALUE changes");
    const std::string& path = operands[0];
    instrument::InstrumentFile file;
    std::string error;
    if (!load_instrument_file(path, file, error)) return fail(error);
    // Cleared by a bad change without leaving the loop, so the changes after it are still tried
    // and their errors shown too.
    bool ok = true;
    for (std::size_t i = 1; i < operands.size(); ++i) {
        const std::string& change = operands[i];
        // Split at the first equals sign, so a value may contain more of them: name=A=B sets the
        // name to A=B.
        const std::size_t eq = change.find('=');
        if (eq == std::string::npos) {
            std::fprintf(stderr, "melo instrument set: %s: not FIELD=VALUE\n", change.c_str());
            ok = false;
        } else if (!instrument::apply_assignment(file, change.substr(0, eq), change.substr(eq + 1), error)) {
            std::fprintf(stderr, "melo instrument set: %s\n", error.c_str());
            ok = false;
        }
    }
    // The reason for each refusal is already printed; this adds that the good changes were not
    // written either, and ends with the status of a usage error.
    if (!ok) return usage(path + ": nothing changed");
    if (!write_file_replacing(path, instrument::file_bytes(file), error)) return fail(error);
    return kExitOk;
}

}  // namespace

// The contents of file are to be used only after true.
bool load_instrument_file(const std::string& path, instrument::InstrumentFile& file, std::string& error) {
    std::string bytes;
    if (!read_whole_file(path, bytes, error)) return false;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    if (instrument::read_instrument_file({data, bytes.size()}, file, error)) return true;
    // Only an error in the file's contents gets the path put in front here; a message from
    // read_whole_file is passed on as it came.
    error = path + ": " + error;
    return false;
}

int run_instrument(const Arguments& args) {
    if (args.empty()) return usage("give show, make, set or audition");
    const std::string& what = args[0];
    if (what == "--help" || what == "-h") return print_help(kUsage, kDetails);
    // Has to branch off before the parsing below, which is given an empty list of options and so
    // knows nothing of -o or --notes. The audition command receives the remaining arguments
    // untouched and answers its own --help.
    if (what == "audition") return run_instrument_audition({args.begin() + 1, args.end()});
    const ParsedArguments p = parse_arguments({args.begin() + 1, args.end()}, {});
    if (p.help) return print_help(kUsage, kDetails);
    if (!p.error.empty()) return usage(p.error);
    if (what == "show") return show(p.operands);
    if (what == "make") return make(p.operands);
    if (what == "set") return set(p.operands);
    // Reached only after the remaining arguments have parsed, so a wrong option is reported before
    // an unknown subcommand.
    return usage("unknown: " + what + " (show, make, set or audition)");
}

}  // namespace melo
