/*
 * Turns an OPL instrument bank into a directory of single-instrument files plus a text index.
 * run_bank sorts out the command line and hands the two paths to import_bank, which reads and
 * parses the bank and has set_files build every output file in memory. Each name is then put to
 * ours, and only when all of them pass does a FileSet take the files and commit them together.
 * Failures on the way leave through fail, which gives them one message form and one exit status.
 */
#include "melo/bank_command.h"

#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "importers/gm_set.h"
#include "importers/op2_bank.h"
#include "importers/tmb_file.h"
#include "melo/output_file.h"
#include "modules/format_text.h"
#include "platform/file_set.h"
#include "platform/terminal.h"

namespace melo {
namespace {

namespace fs = std::filesystem;

constexpr const char* kUsage =
    "usage: melo bank import BANK.op2 DIR\n"
    "       melo bank --help\n";

constexpr const char* kHelp =
    "\n"
    "import  reads an #OPL_II# bank of General MIDI instruments (175 of them,\n"
    "        as in the GENMIDI lump of a DOS game) and writes into DIR one\n"
    "        instrument file per instrument: GM001.TMB to GM128.TMB for the\n"
    "        programs, GMD35.TMB to GMD81.TMB for the drum keys, and INDEX.TXT\n"
    "        naming each with its fixed note and note offset. A score then\n"
    "        names them as [INS=GM041] with .TMBPATH set to DIR.\n"
    "        DIR is made when missing. Files of an earlier import are\n"
    "        replaced; any other file of those names is left alone and the\n"
    "        import refused.\n"
    "\n"
    "exit status: 0 done, 1 a file could not be read or written, 2 a wrong\n"
    "command line\n";

// One finished output file. The full list is held in memory, so the name check and the writing
// both walk the same files.
struct BankFile {
    std::string name;
    std::vector<uint8_t> bytes;
};

bool is_help(const std::string& word) { return word == "--help" || word == "-h"; }

int fail(const std::string& sentence) {
    std::fprintf(stderr, "melo bank import: %s\n", sentence.c_str());
    return kExitFailure;
}

// A file already there may be replaced only when an import wrote it.
bool ours(const fs::path& path, bool index, std::string& error) {
    std::error_code ec;
    // The entry itself is examined, not what a link points to: a symbolic link under one of the
    // names, even a dangling one, is not a regular file and so is refused.
    const fs::file_status status = fs::symlink_status(path, ec);
    if (!fs::exists(status)) return true;
    std::string bytes;
    if (fs::is_regular_file(status) && read_whole_file(path, bytes, error)) {
        const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
        if (index ? importers::is_gm_index(bytes) : importers::is_imported_tmb({data, bytes.size()}))
            return true;
    }
    // This overwrites whatever read_whole_file put in error, so an unreadable file and a foreign
    // one give the same message.
    error = path.string() + ": is already there and was not written by melo bank import; not replaced";
    return false;
}

// The names in the index are the bank's: escaped as the module tools
// escape titles, so that none can add a line or reach the terminal.
std::vector<BankFile> set_files(const importers::Op2Bank& bank, const std::string& bank_name) {
    std::vector<BankFile> files;
    for (const importers::GmSetEntry& e : importers::gm_set_entries()) {
        const importers::Op2Instrument& ins = bank.instruments[e.bank_position];
        // The instrument file is made from the first voice alone.
        const auto set = importers::register_set(ins.voices[0]);
        files.push_back(
            {e.file_name(), importers::tmb_file(ins.name, static_cast<uint8_t>(e.bank_position), set)});
    }
    std::vector<importers::GmIndexRow> rows = importers::gm_index_rows(bank);
    for (importers::GmIndexRow& row : rows) row.name = fm::printable_text(row.name);
    const std::string index = importers::gm_index_text(rows, fm::printable_text(bank_name));
    // The index must stay last: import_bank recognises it by that position and leaves it out of
    // the count it prints.
    files.push_back({std::string(importers::kGmIndexFile), {index.begin(), index.end()}});
    return files;
}

int import_bank(const std::string& bank_path, const std::string& dir_text) {
    std::string bytes, error;
    if (!read_whole_file(bank_path, bytes, error)) return fail(error);
    importers::Op2Bank bank;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    if (!importers::read_op2_bank({data, bytes.size()}, bank, error)) return fail(bank_path + ": " + error);

    const fs::path dir(dir_text);
    std::error_code ec;
    // A missing directory passes here; only something else standing under that name is turned
    // down.
    if (fs::exists(dir, ec) && !fs::is_directory(dir, ec)) return fail(dir_text + ": not a directory");

    const std::vector<BankFile> files = set_files(bank, fs::path(bank_path).filename().string());
    // Every name is checked before the first file is written, so that a
    // refusal leaves the directory as it was.
    for (std::size_t i = 0; i < files.size(); ++i)
        if (!ours(dir / files[i].name, i + 1 == files.size(), error)) return fail(error);
    // All the files or none: a full disk half way leaves the directory as
    // it was (or no directory).
    // A Ctrl-C meanwhile waits until the set is in place or gone.
    const melodine::FatalSignalHold hold;
    // The set is declared after the hold and so is destroyed before it: on an early return,
    // whatever its destructor does still happens while the hold exists.
    melodine::FileSet set(dir_text);
    if (!set.open(error)) return fail(error);
    for (const BankFile& f : files)
        if (!set.add(f.name, f.bytes.data(), f.bytes.size(), error)) return fail(error);
    if (!set.commit(error)) return fail(error);
    std::printf("melo bank import: %zu instruments from %s written to %s\n", files.size() - 1,
                bank_path.c_str(), dir_text.c_str());
    return kExitOk;
}

}  // namespace

// Both help forms print to standard output and return 0, while a command line that fits no form
// gets the usage on standard error and returns 2.
int run_bank(const Arguments& args) {
    if (args.size() == 1 && is_help(args[0])) {
        std::printf("%s%s", kUsage, kHelp);
        return kExitOk;
    }
    if (args.size() == 2 && args[0] == "import" && is_help(args[1])) {
        std::printf("%s%s", kUsage, kHelp);
        return kExitOk;
    }
    // The command's own name is already gone from args, so import, the bank and the directory make
    // three words.
    if (args.size() != 3 || args[0] != "import") {
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }
    return import_bank(args[1], args[2]);
}

}  // namespace melo
