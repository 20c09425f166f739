// The General MIDI set imported from freedoom's bank (scripts/gm-bank.sh
// writes it into the build tree): a score names its instruments, and the
// example that uses it compiles. Without the set these tests fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "support/file_text.h"
#include "support/gm_set_examples.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace melodine::testing {
namespace {

namespace fs = std::filesystem;

const std::string kBanner = "MELODINE 1.0 - FM music score compiler\n";
const std::string kCompleted = "  [job completed]\n";

fs::path gm_set() { return fs::path(MELODINE_BINARY_DIR) / "instruments" / "gm"; }

::testing::AssertionResult set_is_there() {
    if (fs::exists(gm_set() / "INDEX.TXT") && fs::exists(gm_set() / "GM041.TMB"))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no General MIDI set in " << gm_set()
                                         << "; make it with scripts/gm-bank.sh " << MELODINE_BINARY_DIR;
}

TEST(GeneralMidiSet, TheIndexNamesTheGeneralMidiInstruments) {
    ASSERT_TRUE(set_is_there());
    const std::string index = file_text(gm_set() / "INDEX.TXT");
    for (const char* row : {"\nGM001.TMB     1     -", "\nGM041.TMB    41     -", "\nGM128.TMB   128     -",
                            "\nGMD35.TMB    35", "\nGMD81.TMB    81"})
        EXPECT_NE(index.find(row), std::string::npos) << row;
    for (const char* name : {"  Acoustic Grand Piano\n", "  Violin\n", "  Acoustic Bass\n",
                             "  Acoustic Snare\n", "  Closed Hi Hat\n", "  Open Triangle\n"})
        EXPECT_NE(index.find(name), std::string::npos) << name;
    EXPECT_EQ(std::count(index.begin(), index.end(), '\n'), 2 + 175);
}

// [INS=GM041] resolves in the set's directory, and the module carries the
// file's register set.
TEST(GeneralMidiSet, AScoreNamesTheViolin) {
    ASSERT_TRUE(set_is_there());
    TempDir dir(false);
    fs::create_directory_symlink(gm_set(), dir.file("gm"));
    dir.write("violin.ftm", ".TMBPATH gm\nM1|[INS=GM041,VEL=80]1 2 3 4|5- 5-|\n");
    const RunResult r = run_melodine({"violin", "/M0"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kBanner + kCompleted);
    const auto module = dir.read("violin.ork");
    ASSERT_GE(module.size(), 56u);
    EXPECT_EQ(module[36], 1);
    const std::string tmb = file_text(gm_set() / "GM041.TMB");
    ASSERT_EQ(tmb.size(), 52u);
    EXPECT_EQ(std::string(module.begin() + 40, module.begin() + 56), tmb.substr(36));
}

// examples/sailor.ftm finds the set at ../build-test-normal/instruments/gm
// from within examples/; here that path leads to this build's set.
TEST(GeneralMidiSet, TheSailorExampleCompiles) {
    ASSERT_TRUE(set_is_there());
    ASSERT_TRUE(uses_gm_set(fs::path(MELODINE_SOURCE_DIR) / "examples" / "sailor.ftm"));
    TempDir dir(false);
    fs::create_directories(dir.file("examples"));
    fs::create_directories(dir.file("build-test-normal/instruments"));
    fs::create_directory_symlink(gm_set(), dir.file("build-test-normal/instruments/gm"));
    fs::copy_file(fs::path(MELODINE_SOURCE_DIR) / "examples" / "sailor.ftm", dir.file("examples/sailor.ftm"));
    RunResult r = run_melodine({"sailor", "/M0"}, dir.file("examples"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kBanner + kCompleted);
    const auto module = dir.read("examples/sailor.ork");
    ASSERT_GE(module.size(), 44u);
    EXPECT_EQ(module[36], 5);  // violin, bass and three drums
    r = run_melodine({"sailor", "/M2"}, dir.file("examples"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find(": warning 61"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(": error 61"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace melodine::testing
