// Where melo's outputs go: never onto the file being read (through any
// path), into a device in place with its write errors reported, and a
// standard output that cannot be written is a failure.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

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
    dir.write("score.svg", kScore);
    dir.write("score.png", kScore);
    dir.write("score.mxl", kScore);
    dir.write("song.mid", kMidi);
    dir.write("bass.txt", "name=Bass\n");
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
        OntoInput{"abc",
                  {"abc", "s.ftm", "./s.ftm"},
                  "s.ftm",
                  "melo: ./s.ftm: is the score being read; it is not overwritten\n"},
        OntoInput{"musicxml_hard_link",
                  {"musicxml", "s.ftm", "sub/linked.ftm"},
                  "s.ftm",
                  "melo: sub/linked.ftm: is the score being read; it is not overwritten\n"},
        OntoInput{"musicxml_compressed",
                  {"musicxml", "score.mxl", "./score.mxl"},
                  "score.mxl",
                  "melo: ./score.mxl: is the score being read; it is not overwritten\n"},
        OntoInput{"roll",
                  {"roll", "score.svg", "./score.svg"},
                  "score.svg",
                  "melo: ./score.svg: is the score being read; it is not overwritten\n"},
        OntoInput{"roll_png",
                  {"roll", "score.png", "sub/../score.png"},
                  "score.png",
                  "melo: sub/../score.png: is the score being read; it is not overwritten\n"},
        OntoInput{"play_to_file",
                  {"play", "score.wav", "-o", "./score.wav"},
                  "score.wav",
                  "melo: ./score.wav: is the score being read; it is not overwritten\n"},
        OntoInput{"render",
                  {"render", "score.wav", "./score.wav"},
                  "score.wav",
                  "melo: ./score.wav: is the score being read; it is not overwritten\n"},
        OntoInput{"instrument_make",
                  {"instrument", "make", "bass.txt", "./bass.txt"},
                  "bass.txt",
                  "melo instrument: ./bass.txt: is the text file being read; it is not overwritten\n"},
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
        {{"roll", "s.ftm", "full.png"},
         "full.png",
         "melo: full.png: cannot write: No space left on device\n"},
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

// A FIFO with a reader: the sound goes into it as it is made, and the FIFO
// stays (a FLAC stream needs no seeking back; a WAV does, and libsndfile
// refuses a pipe for one, which is reported).
TEST(PipeTarget, IsWrittenInPlace) {
    TempDir dir(false);
    dir.write("s.ftm", kScore);
    for (const std::string name : {"out.flac", "out.wav"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(::mkfifo(dir.file(name).c_str(), 0600), 0);
        // Opened for reading first, so that the writer's open does not wait.
        const int fd = ::open(dir.file(name).c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(fd, 0);
        std::string got;
        std::atomic<bool> done{false};
        std::thread reader([&] {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!done && std::chrono::steady_clock::now() < end) {
                pollfd p{fd, POLLIN, 0};
                if (::poll(&p, 1, 50) <= 0) continue;
                char buffer[65536];
                const ssize_t n = ::read(fd, buffer, sizeof buffer);
                if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
            }
        });
        const BoundedRun run = run_bounded(melo_path(), {"render", "s.ftm", name}, dir.path());
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        done = true;
        reader.join();
        ::close(fd);
        ASSERT_FALSE(run.timed_out);
        struct stat st {};
        ASSERT_EQ(::lstat(dir.file(name).c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
        if (name == "out.flac") {
            EXPECT_EQ(run.result.status, 0) << run.result.err;
            EXPECT_EQ(got.substr(0, 4), "fLaC");
        } else {
            EXPECT_EQ(run.result.status, 1);
            EXPECT_EQ(run.result.err.rfind("melo: out.wav: cannot create: ", 0), 0u) << run.result.err;
        }
    }
    EXPECT_EQ(dir.entries().size(), 3u);  // the score and the FIFOs: no temporary file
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
