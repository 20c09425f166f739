// Where melo's outputs go: never onto the file being read (through any
// path), into a device in place with its write errors reported, and a
// standard output that cannot be written is a failure.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "melo_run.h"
#include "support/bounded_run.h"

namespace melo::testing {
namespace {

using melodine::testing::BoundedRun;
using melodine::testing::run_bounded;
using melodine::testing::RunLimits;

const char* const kScore = "M1|1 2 3 4|\n";
// A format 0 MIDI file of one empty track, 96 ticks a quarter.
const std::string kMidi{"MThd\0\0\0\6\0\0\0\1\0\x60MTrk\0\0\0\4\0\xFF\x2F\0", 26};

struct OntoInput {
    const char* name;
    std::vector<std::string> args;
    std::string input;  // the file that must stay as it was
    std::string expected;
};

void PrintTo(const OntoInput& c, std::ostream* os) { *os << c.name; }

class OutputOntoInput : public ::testing::TestWithParam<OntoInput> {};

TEST_P(OutputOntoInput, IsRefusedAndTheInputKept) {
    const OntoInput& c = GetParam();
    TempDir dir(false);
    dir.write("s.ftm", kScore);
    dir.write("score.wav", kScore);
    dir.write("song.mid", kMidi);
    std::filesystem::create_directory(dir.file("sub"));
    ::link(dir.file("s.ftm").c_str(), dir.file("sub/linked.ftm").c_str());
    const std::vector<uint8_t> before = dir.read(c.input);
    const BoundedRun run = run_bounded(melo_path(), c.args, dir.path());
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.result.status, 1);
    EXPECT_EQ(run.result.err, c.expected);
    EXPECT_EQ(dir.read(c.input), before);
}

INSTANTIATE_TEST_SUITE_P(
    EveryWriter, OutputOntoInput,
    ::testing::Values(
        OntoInput{"build",
                  {"build", "s.ftm", "-o", "s.ftm"},
                  "s.ftm",
                  "melo: s.ftm: is the score being read; it is not overwritten\n"},
        OntoInput{"build_dot",
                  {"build", "s.ftm", "-o", "./s.ftm"},
                  "s.ftm",
                  "melo: ./s.ftm: is the score being read; it is not overwritten\n"},
        OntoInput{"build_hard_link",
                  {"build", "s.ftm", "--output", "sub/linked.ftm"},
                  "s.ftm",
                  "melo: sub/linked.ftm: is the score being read; it is not overwritten\n"},
        OntoInput{"midi",
                  {"midi", "s.ftm", "sub/../s.ftm"},
                  "s.ftm",
                  "melo: sub/../s.ftm: is the score being read; it is not overwritten\n"},
        OntoInput{"render",
                  {"render", "score.wav", "./score.wav"},
                  "score.wav",
                  "melo: ./score.wav: is the score being read; it is not overwritten\n"},
        OntoInput{"import",
                  {"import", "song.mid", "-o", "song.mid"},
                  "song.mid",
                  "melo import: song.mid: is the MIDI file being read; it is not overwritten\n"},
        OntoInput{"import_dot",
                  {"import", "song.mid", "-o", "./song.mid"},
                  "song.mid",
                  "melo import: ./song.mid: is the MIDI file being read; it is not overwritten\n"}),
    [](const ::testing::TestParamInfo<OntoInput>& info) { return std::string(info.param.name); });

// A link to /dev/full: written in place, the link kept, the error reported.
TEST(DeviceTarget, IsWrittenInPlaceAndItsErrorReported) {
    struct Case {
        std::vector<std::string> args;
        std::string link;
        std::string expected;  // standard error; empty: see below
    };
    const Case cases[] = {
        {{"build", "s.ftm", "-o", "full.ork"},
         "full.ork",
         "melo: full.ork: cannot write: No space left on device\n"},
        {{"midi", "s.ftm", "full.mid"},
         "full.mid",
         "melo: full.mid: cannot write: No space left on device\n"},
        {{"roll", "s.ftm", "full.svg"},
         "full.svg",
         "melo: full.svg: cannot write: No space left on device\n"},
        // libsndfile writes the header as it opens the file and says so in
        // its own words.
        {{"render", "s.ftm", "full.wav"}, "full.wav", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        TempDir dir(false);
        dir.write("s.ftm", kScore);
        ASSERT_EQ(::symlink("/dev/full", dir.file(c.link).c_str()), 0);
        const BoundedRun run = run_bounded(melo_path(), c.args, dir.path());
        ASSERT_FALSE(run.timed_out);
        EXPECT_EQ(run.result.status, 1);
        if (!c.expected.empty()) {
            EXPECT_EQ(run.result.err, c.expected);
        } else {
            EXPECT_EQ(run.result.err.rfind("melo: " + c.link + ": ", 0), 0u) << run.result.err;
            EXPECT_NE(run.result.err.find("No space left on device"), std::string::npos) << run.result.err;
        }
        EXPECT_TRUE(std::filesystem::is_symlink(dir.file(c.link)));
        EXPECT_EQ(dir.entries().size(), 2u);  // the score and the link: no temporary file
    }
}

// Standard output on /dev/full: the lost text is a failure, as the module
// tools report it.
TEST(StandardOutput, ThatCannotBeWrittenFailsTheRun) {
    const std::vector<std::vector<std::string>> commands = {
        {"--help"},          {"--version"},        {"check", "--json", "s.ftm"},
        {"check", "--help"}, {"import", "--help"}, {"bank", "--help"}};
    for (const auto& args : commands) {
        SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
        TempDir dir(false);
        dir.write("s.ftm", kScore);
        RunLimits limits;
        limits.stdout_file = "/dev/full";
        const BoundedRun run = run_bounded(melo_path(), args, dir.path(), limits);
        ASSERT_FALSE(run.timed_out);
        EXPECT_EQ(run.result.status, 1);
        EXPECT_EQ(run.result.err, "melo: standard output: cannot write: No space left on device\n");
    }
}

}  // namespace
}  // namespace melo::testing
