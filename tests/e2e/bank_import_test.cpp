// `melo bank import` on a bank made by hand, in a temporary directory: the
// files it writes, what it refuses, and a compile that uses them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/op2_fixture.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace melodine::testing {
namespace {

namespace fs = std::filesystem;

// Drives the built program from outside: a test lays out a fresh directory, runs the program there
// as a child process and judges it by exit status, output text and the files left behind. The bank
// and the output directory are passed as relative names, so messages hold no temporary path and
// can be compared whole. Three statuses are told apart: 0 for success, 1 for an import that was
// refused, 2 for a wrong command line. The last test hands the imported set to the compiler and
// looks for its register bytes in the module.
RunResult run_melo(const std::vector<std::string>& args, const std::string& directory) {
    return run_binary(binary_path("src/melo/melo"), args, directory);
}

// Both names are relative to the directory that run_melo starts the program in, and write_bank has
// to use the same bank name.
const std::vector<std::string> kImport = {"bank", "import", "TEST.OP2", "set"};

void write_bank(const TempDir& dir, const std::vector<uint8_t>& bytes) {
    dir.write("TEST.OP2", as_text(bytes));
}

// directory_iterator gives no fixed order, so the names are sorted before they are compared. It
// does not descend into subdirectories, and it throws if the directory is missing.
std::vector<std::string> entries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(BankImport, WritesTheSetAndItsIndex) {
    TempDir dir(false);
    write_bank(dir, op2_fixture_bank());
    const RunResult r = run_melo(kImport, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "melo bank import: 175 instruments from TEST.OP2 written to set\n");

    // GM001 to GM128, GMD35 to GMD81, the index, and nothing else.
    std::vector<std::string> expected;
    for (int p = 1; p <= 128; ++p) {
        // Program numbers are padded to three digits: 7 has one digit, so 3 - 1 = 2 zeros go in
        // front and give GM007.TMB.
        const std::string digits = std::to_string(p);
        expected.emplace_back("GM" + std::string(3 - digits.size(), '0') + digits + ".TMB");
    }
    for (int k = 35; k <= 81; ++k) expected.emplace_back("GMD" + std::to_string(k) + ".TMB");
    expected.emplace_back("INDEX.TXT");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entries(dir.file("set")), expected);

    // The number is the instrument's place in the bank, counted from 0: program 1 is at 0, key 37
    // follows the 128 programs at 128 + 37 - 35 = 130, and key 81 comes last at 174.
    EXPECT_EQ(dir.read("set/GM001.TMB"), imported_tmb("Test Piano", 0, kPianoRegisterSet));
    EXPECT_EQ(dir.read("set/GMD37.TMB"), imported_tmb("Test Stick", 130, kStickRegisterSet));
    const uint8_t silent[16] = {};
    EXPECT_EQ(dir.read("set/GMD81.TMB"), imported_tmb("", 174, silent));

    const std::string index = as_text(dir.read("set/INDEX.TXT"));
    EXPECT_EQ(index.substr(0, index.find('\n') + 1),
              "; General MIDI instrument set written by melo bank import from TEST.OP2\n");
    // The line breaks at both ends make each match a full row, so a change of column widths fails
    // here too.
    EXPECT_NE(index.find("\nGM001.TMB     1     -     -12  Test Piano\n"), std::string::npos);
    EXPECT_NE(index.find("\nGMD37.TMB    37    48       0  Test Stick\n"), std::string::npos);
    EXPECT_EQ(std::count(index.begin(), index.end(), '\n'), 2 + 175);
    // The mask leaves only the owner's write bit, so the umask's effect on group and others does
    // not matter.
    EXPECT_EQ(fs::status(dir.file("set/GM001.TMB")).permissions() & fs::perms::owner_write,
              fs::perms::owner_write);
}

TEST(BankImport, ReplacesItsOwnFilesOfAnEarlierImport) {
    TempDir dir(false);
    write_bank(dir, op2_fixture_bank());
    // The first import must succeed, or the second would find nothing of its own to replace.
    ASSERT_EQ(run_melo(kImport, dir.path()).status, 0);
    auto changed = op2_fixture_bank();
    changed[op2_instrument_at(0) + 4] = 0x22;  // program 1's modulator 0x20
    write_bank(dir, changed);
    const RunResult r = run_melo(kImport, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    // Byte 36 is the first after the TMB header, where the register set starts; a file kept from
    // the first import would still hold the old value.
    EXPECT_EQ(dir.read("set/GM001.TMB")[36], 0x22);
    EXPECT_EQ(entries(dir.file("set")).size(), 176u);  // no temporary file left
}

TEST(BankImport, LeavesOtherFilesOfTheSameNamesAlone) {
    // 5 + 47 = 52 bytes, as many as a 36-byte header and a 16-byte register set take.
    const std::string mine = "Piano" + std::string(47, '\0');  // an instrument file of the user's
    // An instrument from the middle, the index and the last instrument: a clash must stop the
    // import before its first file is written, however late in the set it lies.
    for (const char* name : {"GM041.TMB", "INDEX.TXT", "GMD81.TMB"}) {
        SCOPED_TRACE(name);
        TempDir dir(false);
        write_bank(dir, op2_fixture_bank());
        fs::create_directory(dir.file("set"));
        dir.write(std::string("set/") + name, mine);
        const RunResult r = run_melo(kImport, dir.path());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "melo bank import: set/" + std::string(name) +
                             ": is already there and was not written by melo bank import; not replaced\n");
        EXPECT_EQ(as_text(dir.read(std::string("set/") + name)), mine);
        EXPECT_EQ(entries(dir.file("set")), std::vector<std::string>{name});  // nothing written at all
    }
}

TEST(BankImport, RefusesABankThatIsNotOneAndAFileForADirectory) {
    auto bad_magic = op2_fixture_bank();
    bad_magic[1] = 'X';
    auto cut = op2_fixture_bank();
    // Keeps the 8-byte magic and 175 records of 36 bytes, 6308 bytes in all, and drops the 175
    // names of 32 bytes that would bring it to 11908.
    cut.resize(kOp2NamesAt);
    struct Case {
        const char* what;
        std::vector<uint8_t> bank;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"bad magic", bad_magic,
         "melo bank import: TEST.OP2: not an #OPL_II# instrument bank (it does not begin with "
         "\"#OPL_II#\")\n"},
        {"names missing", cut,
         "melo bank import: TEST.OP2: the bank is cut short: 6308 bytes, where 175 instruments and their "
         "names "
         "take 11908\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir(false);
        write_bank(dir, c.bank);
        const RunResult r = run_melo(kImport, dir.path());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.message);
        // A refused bank must not even leave an empty output directory.
        EXPECT_FALSE(dir.exists("set"));
    }

    TempDir dir(false);
    RunResult r = run_melo(kImport, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "melo bank import: TEST.OP2: cannot open: No such file or directory\n");

    write_bank(dir, op2_fixture_bank());
    dir.write("set", "my notes");
    r = run_melo(kImport, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "melo bank import: set: not a directory\n");
    EXPECT_EQ(as_text(dir.read("set")), "my notes");
}

TEST(BankImport, CommandLine) {
    struct Case {
        std::vector<std::string> args;
        int status;
        bool usage_on_stdout;
    };
    // No bank lies in the directory, so status 2 instead of 1 shows that wrong arguments are
    // rejected before the file is opened.
    const std::vector<Case> cases = {
        {{"bank"}, 2, false},
        {{"bank", "import"}, 2, false},
        {{"bank", "import", "TEST.OP2"}, 2, false},
        {{"bank", "import", "TEST.OP2", "set", "more"}, 2, false},
        {{"bank", "export", "TEST.OP2", "set"}, 2, false},
        {{"bank", "--help"}, 0, true},
        {{"bank", "import", "--help"}, 0, true},
    };
    const std::string usage = "usage: melo bank import BANK.op2 DIR\n";
    for (const Case& c : cases) {
        std::string line;
        for (const auto& a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        TempDir dir(false);
        const RunResult r = run_melo(c.args, dir.path());
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ((c.usage_on_stdout ? r.out : r.err).substr(0, usage.size()), usage);
        EXPECT_EQ(dir.entries(), std::vector<std::string>{});
    }
    const RunResult r = run_melo({"--help"}, "/");
    EXPECT_NE(r.out.find("\n  bank     import an instrument bank as instrument files\n"), std::string::npos);
}

// The compiler finds the set's files by the names a score writes, in either
// letter case, and carries their register sets into the module.
TEST(BankImport, AScoreUsesTheSet) {
    TempDir dir(false);
    write_bank(dir, op2_fixture_bank());
    ASSERT_EQ(run_melo(kImport, dir.path()).status, 0);
    dir.write("song.ftm", ".TMBPATH set\nM1|[INS=GM001]1 2 3 4|[INS=gmd37]5 5 5 5|\n");
    const RunResult r = run_melodine({"song", "/M0"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "MELODINE 1.0 - FM music score compiler\n  [job completed]\n");
    const auto module = dir.read("song.ork");
    ASSERT_GE(module.size(), 72u);
    EXPECT_EQ(module[36], 2);  // two instruments, right after the header (no texts)
    std::vector<uint8_t> expected(std::begin(kPianoRegisterSet), std::end(kPianoRegisterSet));
    expected.insert(expected.end(), std::begin(kStickRegisterSet), std::end(kStickRegisterSet));
    // The register sets start at byte 40 with 16 bytes each, so two end at 40 + 32 = 72. They
    // stand in the order in which the score names them.
    EXPECT_EQ(std::vector<uint8_t>(module.begin() + 40, module.begin() + 72), expected);
}

}  // namespace
}  // namespace melodine::testing
