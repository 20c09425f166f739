// Inputs that are no regular file (a FIFO without a writer, a link to
// /dev/zero) are refused at once by every command that reads a score, a
// MIDI file, a bank or an instrument, and by melodine; an input larger than
// any score can be is refused before it is read. Every run is bounded: a
// command that hangs fails its case.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <filesystem>
#include <fstream>

#include "melo_run.h"
#include "watched_run.h"
#include "support/bounded_run.h"

namespace melo::testing {
namespace {

using melodine::testing::BoundedRun;
using melodine::testing::run_bounded;

const double kBound = melodine::testing::RunLimits{}.seconds;  // a refusal takes milliseconds

// "{}" in a word stands for the input's stem: "fifo" or "zero".
std::vector<std::string> with_stem(const std::vector<std::string>& words, const std::string& stem) {
    std::vector<std::string> out;
    for (std::string w : words) {
        if (const auto at = w.find("{}"); at != std::string::npos) w.replace(at, 2, stem);
        out.push_back(w);
    }
    return out;
}

// fifo.* are FIFOs, zero.* links to /dev/zero; t/FIFO.TMB and t/ZERO.TMB
// the same for instruments, which the scores fifo_ins.ftm and zero_ins.ftm
// name.
void make_special_files(const TempDir& dir) {
    std::filesystem::create_directory(dir.file("t"));
    for (const std::string name : {"fifo.ftm", "fifo.mid", "fifo.op2", "t/FIFO.TMB"})
        ASSERT_EQ(::mkfifo(dir.file(name).c_str(), 0600), 0) << name;
    for (const std::string name : {"zero.ftm", "zero.mid", "zero.op2", "t/ZERO.TMB"})
        ASSERT_EQ(::symlink("/dev/zero", dir.file(name).c_str()), 0) << name;
    dir.write("fifo_ins.ftm", ".TMBPATH t\nM1|[INS=FIFO]1 2 3 4|\n");
    dir.write("zero_ins.ftm", ".TMBPATH t\nM1|[INS=ZERO]1 2 3 4|\n");
}

struct SpecialCase {
    const char* name;
    bool melodine;                  // else melo
    std::vector<std::string> args;  // "{}" is the stem
    std::string expected;           // "{}" is the stem; standard error (melo) or the end of standard output
};

void PrintTo(const SpecialCase& c, std::ostream* os) { *os << c.name; }

class SpecialInput : public ::testing::TestWithParam<SpecialCase> {};

TEST_P(SpecialInput, IsRefusedAtOnce) {
    const SpecialCase& c = GetParam();
    TempDir dir(false);
    make_special_files(dir);
    for (const std::string stem : {"fifo", "zero"}) {
        SCOPED_TRACE(stem);
        std::string upper = stem;
        for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        const std::string program = c.melodine ? melodine::testing::binary_path("src/melodine") : melo_path();
        const BoundedRun run = run_bounded(program, with_stem(c.args, stem), dir.path());
        ASSERT_FALSE(run.timed_out) << "still running after " << kBound << " s";
        EXPECT_EQ(run.result.status, 1);
        std::string expected = c.expected;
        while (expected.find("{}") != std::string::npos) expected.replace(expected.find("{}"), 2, stem);
        while (expected.find("{U}") != std::string::npos) expected.replace(expected.find("{U}"), 3, upper);
        if (c.melodine) {
            const std::string& out = run.result.out;
            EXPECT_TRUE(out.size() >= expected.size() &&
                        out.compare(out.size() - expected.size(), expected.size(), expected) == 0)
                << out;
        } else {
            EXPECT_EQ(run.result.err, expected);
        }
        // Nothing is written for a refused input.
        for (const std::string out : {"out.ork", "out.mid", "out.wav", "out.svg", "out.ftm", "set"})
            EXPECT_FALSE(dir.exists(out)) << out;
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryReader, SpecialInput,
    ::testing::Values(
        SpecialCase{"check", false, {"check", "{}.ftm"}, "melo: {}.ftm: not a regular file\n"},
        SpecialCase{"check_json", false, {"check", "--json", "{}.ftm"}, ""},
        SpecialCase{
            "build", false, {"build", "{}.ftm", "-o", "out.ork"}, "melo: {}.ftm: not a regular file\n"},
        SpecialCase{"midi", false, {"midi", "{}.ftm", "out.mid"}, "melo: {}.ftm: not a regular file\n"},
        SpecialCase{"render", false, {"render", "{}.ftm", "out.wav"}, "melo: {}.ftm: not a regular file\n"},
        SpecialCase{"roll", false, {"roll", "{}.ftm", "out.svg"}, "melo: {}.ftm: not a regular file\n"},
        SpecialCase{"play", false, {"play", "{}.ftm"}, "melo: {}.ftm: not a regular file\n"},
        SpecialCase{"play_watch", false, {"play", "--watch", "{}.ftm"}, "melo: {}.ftm: not a regular file\n"},
        SpecialCase{"import",
                    false,
                    {"import", "{}.mid", "-o", "out.ftm"},
                    "melo import: {}.mid: not a regular file\n"},
        SpecialCase{"bank_import",
                    false,
                    {"bank", "import", "{}.op2", "set"},
                    "melo bank import: {}.op2: not a regular file\n"},
        // An instrument that is no regular file cannot be opened: error 6100,
        // on the switch's line, in the bar of the switch.
        SpecialCase{"check_instrument",
                    false,
                    {"check", "{}_ins.ftm"},
                    "{}_ins.ftm:2:13: error: t/{U}.TMB : open file failed (bar 1 of M1) [6100]\n"},
        SpecialCase{
            "melodine_score", true, {"{}", "/M0"}, "{U}.FTM: error 6100: {U}.FTM : open file failed.\n"},
        SpecialCase{"melodine_instrument",
                    true,
                    {"{}_ins", "/M0"},
                    "{U}_INS.FTM(2): error 6100: t/{U}.TMB : open file failed (bar 1).\n"
                    "  [job completed]\n"}),
    [](const ::testing::TestParamInfo<SpecialCase>& info) { return std::string(info.param.name); });

// check --json keeps standard error empty and says why in the document.
TEST(SpecialInputJson, NamesTheReason) {
    TempDir dir(false);
    make_special_files(dir);
    const BoundedRun run = run_bounded(melo_path(), {"check", "--json", "fifo.ftm"}, dir.path());
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.result.status, 1);
    EXPECT_NE(run.result.out.find(R"("error": "fifo.ftm: not a regular file")"), std::string::npos)
        << run.result.out;
}

// A sparse file one byte longer than the compiler's 32-bit reads can reach.
TEST(LargeInput, IsRefusedBeforeItIsRead) {
    TempDir dir(false);
    { std::ofstream(dir.file("big.ftm")).put('M'); }
    std::filesystem::resize_file(dir.file("big.ftm"), 4294967296ull);
    const BoundedRun run = run_bounded(melo_path(), {"check", "big.ftm"}, dir.path());
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.result.status, 1);
    EXPECT_EQ(run.result.err,
              "melo: big.ftm: 4294967296 bytes, more than an input can be (at most 4294967295)\n");
}

// The score replaced by a FIFO while it is watched: refused at once, and
// the watch goes on to the next real save.
TEST(WatchedScore, ReplacedByAFifoIsRefusedAndTheWatchGoesOn) {
    TempDir dir(false);
    dir.write("s.ftm", "M1|1 2 3 4|1 2 3 4|\n");
    WatchedPlay play(dir.path(), {"play", "s.ftm", "--watch", "-o", "out.wav"});
    ASSERT_TRUE(play.wait_for("melo: s.ftm: the music has ended; waiting for a save\n", kBound))
        << play.err();
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    ASSERT_EQ(std::rename(dir.file("fifo").c_str(), dir.file("s.ftm").c_str()), 0);
    ASSERT_TRUE(play.wait_for("melo: s.ftm: not a regular file\n", kBound)) << play.err();
    dir.write("new.ftm", "M1|1 2 3 4|5 6 7 1|\n");
    ASSERT_EQ(std::rename(dir.file("new.ftm").c_str(), dir.file("s.ftm").c_str()), 0);
    ASSERT_TRUE(play.wait_for("melo: s.ftm: playing the new version from bar 2\n", kBound)) << play.err();
    EXPECT_EQ(play.interrupt(kBound), 0) << play.err();
}

}  // namespace
}  // namespace melo::testing
