// melo play, render and build, end to end: the file output, --from against
// the full render, --watch following a save, and modules byte-identical to
// melodine's.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "melo_run.h"
#include "sound_file.h"
#include "watched_run.h"

namespace melo::testing {
namespace {

// The frame at which a module tick sounds at 96 ticks a second: the driver's
// clock is 1,193,180 / 12,428 Hz, the chip's rate 49,716 Hz.
std::size_t frame_of_tick(uint64_t tick) { return static_cast<std::size_t>(tick * 12428 * 49716 / 1193180); }

// One buffer of the driver.
constexpr std::size_t kBuffer = 256;

// Four bars of four beats. Switches stand in bar 1 and again in bar 3, so a start at bar 3 has to
// sound like a full render that has already read the earlier ones.
const char* const kScore =
    ".TITLE From\n"
    "M1|[VEL=100]1 2 3 4|+5 6 7 1|_1 2 [X=L]3 4|5 6 7 1|\n"
    "M2|[MODE=M]0 5 0 5|0 5 0 5|[VEL=40]3 0 3 0|3 0 3 0|\n";

TEST(Play, FromABarGivesTheFullRenderFromThere) {
    TempDir dir(false);
    dir.write("s.ftm", kScore);
    RunResult r = run_melo({"render", "s.ftm", "full.wav"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    r = run_melo({"play", "s.ftm", "--from", "3", "-o", "from.wav"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const Sound full = read_sound(dir.file("full.wav"));
    const Sound from = read_sound(dir.file("from.wav"));
    // frame_of_tick counts in frames of this rate; at another one the offsets below would point
    // elsewhere in the sound.
    ASSERT_EQ(full.rate, 49716);
    ASSERT_EQ(from.channels, 2);
    // Bar 3 starts at 3,840 units: tick 384 at 120 beats a minute.
    const std::size_t at = frame_of_tick(384);
    // Tick 384 falls on frame 198,848. The lengths may differ by one driver buffer, because the
    // start need not fall on the same place within a buffer.
    EXPECT_NEAR(static_cast<double>(from.frames()), static_cast<double>(full.frames() - at), kBuffer);
    EXPECT_LT(best_difference(full, at, from, kBuffer), 0.01);
    // Bar 2 is not what bar 3 is: the comparison tells them apart.
    EXPECT_GT(best_difference(full, frame_of_tick(192), from, kBuffer), 0.1);
}

TEST(Play, FileOutputIsTheRender) {
    TempDir dir(false);
    dir.write("s.ftm", kScore);
    ASSERT_EQ(run_melo({"play", "s.ftm", "-o", "play.flac"}, dir.path()).status, 0);
    ASSERT_EQ(run_melo({"render", "s.ftm", "render.flac"}, dir.path()).status, 0);
    const Sound a = read_sound(dir.file("play.flac")), b = read_sound(dir.file("render.flac"));
    // Four bars of 192 ticks end at tick 768, frame 397,697. Asking for more than that keeps two
    // empty or cut files from passing as equal.
    ASSERT_GT(a.frames(), frame_of_tick(768));
    EXPECT_EQ(a.samples, b.samples);
    // ORKPLAY names the file when -o does not; nothing is written beside the score.
    ASSERT_EQ(run_melo({"play", "s.ftm"}, dir.path(), {{"ORKPLAY", "env.wav"}}).status, 0);
    // Decoded samples are compared, not file bytes, so a WAV can be held against a FLAC.
    EXPECT_EQ(read_sound(dir.file("env.wav")).samples, b.samples);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"env.wav", "play.flac", "render.flac", "s.ftm"}));
}

TEST(Play, WithoutAnOutputItFailsAndSaysWhy) {
    TempDir dir(false);
    dir.write("s.ftm", kScore);
    // ORKPLAY is set to "none" so that the result does not hang on whether the machine running the
    // test has a sound device.
    const RunResult r = run_melo({"play", "s.ftm"}, dir.path(), {{"ORKPLAY", "none"}});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "melo: ORKPLAY=none: no audio output (give -o OUT.wav to render to a file)\n");
}

TEST(Play, FromABarPastTheEndFails) {
    TempDir dir(false);
    dir.write("s.ftm", kScore);
    const RunResult r = run_melo({"play", "s.ftm", "--from", "9", "-o", "x.wav"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "melo: s.ftm: there is no bar 9, the music has 4\n");
    // A refused bar number must not leave an output file behind, not even an empty one.
    EXPECT_FALSE(dir.exists("x.wav"));
}

TEST(Render, NormalisedToMinusOneDecibel) {
    TempDir dir(false);
    dir.write("s.ftm", kScore);
    ASSERT_EQ(run_melo({"render", "s.ftm", "n.wav", "--normalize"}, dir.path()).status, 0);
    const Sound s = read_sound(dir.file("n.wav"));
    int peak = 0;
    // Both signs count towards the peak. The sample is widened to int first, so that -32,768 has a
    // positive counterpart.
    for (const int16_t v : s.samples) peak = std::max(peak, std::abs(static_cast<int>(v)));
    // 32,767 x 10^(-1/20) = 29,204.
    EXPECT_NEAR(peak, 29204, 1);
}

TEST(Watch, ASavePlaysTheNewVersionFromTheChangedBar) {
    TempDir dir(false);
    const std::string before = "M1|1 2 3 4|1 2 3 4|\n", after = "M1|1 2 3 4|5 6 7 1|\n";
    dir.write("s.ftm", before);
    dir.write("new.ftm", after);
    ASSERT_EQ(run_melo({"render", "s.ftm", "first.wav"}, dir.path()).status, 0);
    ASSERT_EQ(run_melo({"play", "new.ftm", "--from", "2", "-o", "second.wav"}, dir.path()).status, 0);

    WatchedPlay play(dir.path(), {"play", "s.ftm", "--watch", "-o", "out.wav"});
    ASSERT_TRUE(play.wait_for("melo: watching s.ftm", 10)) << play.err();
    ASSERT_TRUE(play.wait_for("melo: s.ftm: the music has ended; waiting for a save\n", 10)) << play.err();
    // An error keeps the old version; the fix is played from its bar.
    dir.write("s.ftm", "M1|1 2 3 4|K 6 7 1|\n");
    ASSERT_TRUE(play.wait_for("still playing the version before", 10)) << play.err();
    dir.write("s.ftm", after);
    ASSERT_TRUE(play.wait_for("melo: s.ftm: playing the new version from bar 2\n", 10)) << play.err();
    // The new version ends and the file is finished when the run stops.
    ASSERT_TRUE(play.wait_for("melo: s.ftm: the music has ended", 10)) << play.err();
    EXPECT_EQ(play.stop(), 0);
    expect_first_then_second(dir.file("out.wav"), dir.file("first.wav"), dir.file("second.wav"));
}

TEST(Build, TheSameBytesAsMelodine) {
    TempDir dir(false);
    dir.write("song.ftm", kScore);
    ASSERT_EQ(run_melo({"build", "song.ftm", "-o", "melo.ork"}, dir.path()).status, 0);
    ASSERT_EQ(melodine::testing::run_melodine({"song", "/M0"}, dir.path()).status, 0);
    EXPECT_EQ(dir.read("melo.ork"), dir.read("song.ork"));
    // Without -o the module goes where melodine puts it.
    dir.write("Other.FTM", kScore);
    ASSERT_EQ(run_melo({"build", "Other.FTM"}, dir.path()).status, 0);
    // The extension follows the letter case of the score's, .FTM giving .ORK. The same score under
    // another name still gives the same bytes.
    EXPECT_EQ(dir.read("Other.ORK"), dir.read("song.ork"));
}

// A module of several pieces (over a MiB), its spill file on the disk,
// handed to its file piece by piece: still melodine's bytes, whether the
// spill file becomes the module or, an instrument met after the first
// spill, the music is copied; and no other file is left.
TEST(Build, ALargeModuleIsMelodinesToo) {
    std::string music;
    for (int i = 0; i < 20000; ++i) music += "M1|1 2 3 4|5 6 7 1|\nM2|1 3 5 3|2 4 6 4|\n";
    for (const std::string& late : {std::string(), std::string("M1|[INS=PIANO]1 2 3 4|\n")}) {
        SCOPED_TRACE(late);
        TempDir dir(false);
        dir.write("PIANO.TMB", std::string(52, '\0'));
        dir.write("big.ftm", music + late);
        ASSERT_EQ(run_melo({"build", "big.ftm", "-o", "melo.ork"}, dir.path()).status, 0);
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"PIANO.TMB", "big.ftm", "melo.ork"}));
        ASSERT_EQ(melodine::testing::run_melodine({"big", "/M0"}, dir.path()).status, 0);
        const std::vector<uint8_t> module = dir.read("big.ork");
        EXPECT_GT(module.size(), std::size_t{1} << 20);
        EXPECT_EQ(dir.read("melo.ork"), module);
    }
}

// A score of about a MiB of music, its spill file written past room for
// the header, so that it becomes the module.
std::string large_score() {
    std::string music;
    for (int i = 0; i < 20000; ++i) music += "M1|1 2 3 4|5 6 7 1|\nM2|1 3 5 3|2 4 6 4|\n";
    return music;
}

std::vector<std::string> entries_of(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

unsigned mode_of(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The spill file made in the module's own directory, away from the current
// one, and named as the module there: melodine's bytes, a new module with
// the mode of a new file, a replaced one with its own, and no other file
// in either directory.
TEST(Build, TheSpillFileBecomesTheModuleInItsDirectory) {
    TempDir dir(false);
    dir.write("big.ftm", large_score());
    std::filesystem::create_directory(dir.file("out"));
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ASSERT_EQ(run_melo({"build", "big.ftm", "-o", "out/new.ork"}, dir.path()).status, 0);
    dir.write("out/old.ork", "an older module");
    ASSERT_EQ(::chmod(dir.file("out/old.ork").c_str(), 0640), 0);
    ASSERT_EQ(run_melo({"build", "big.ftm", "-o", dir.file("out/old.ork")}, dir.path()).status, 0);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"big.ftm", "out"}));
    EXPECT_EQ(entries_of(dir.file("out")), (std::vector<std::string>{"new.ork", "old.ork"}));
    EXPECT_EQ(mode_of(dir.file("out/new.ork")), 0666u & ~mask);
    EXPECT_EQ(mode_of(dir.file("out/old.ork")), 0640u);
    ASSERT_EQ(melodine::testing::run_melodine({"big", "/M0"}, dir.path()).status, 0);
    const std::vector<uint8_t> module = dir.read("big.ork");
    EXPECT_GT(module.size(), std::size_t{1} << 20);
    EXPECT_EQ(dir.read("out/new.ork"), module);
    EXPECT_EQ(dir.read("out/old.ork"), module);
}

// An error after the music has spilled: the older module stays as it was
// and nothing else is left; so too for a large module written in place
// into a device that is full.
TEST(Build, ALargeModuleThatFailsLeavesNothing) {
    TempDir dir(false);
    dir.write("bad.ftm", large_score() + "M1|1 2 K 3|\n");
    std::filesystem::create_directory(dir.file("out"));
    dir.write("out/bad.ork", "an older module");
    const RunResult r = run_melo({"build", "bad.ftm", "-o", "out/bad.ork"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("melo: bad.ftm: no module written\n"), std::string::npos) << r.err;
    const std::vector<uint8_t> old{'a', 'n', ' ', 'o', 'l', 'd', 'e', 'r', ' ', 'm', 'o', 'd', 'u', 'l', 'e'};
    EXPECT_EQ(dir.read("out/bad.ork"), old);
    EXPECT_EQ(entries_of(dir.file("out")), (std::vector<std::string>{"bad.ork"}));

    dir.write("big.ftm", large_score());
    ASSERT_EQ(::symlink("/dev/full", dir.file("full.ork").c_str()), 0);
    const RunResult full = run_melo({"build", "big.ftm", "-o", "full.ork"}, dir.path());
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "melo: full.ork: cannot write: No space left on device\n");
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("full.ork")));
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"bad.ftm", "big.ftm", "full.ork", "out"}));
}

TEST(Build, AfterAnErrorNothingIsWritten) {
    TempDir dir(false);
    dir.write("bad.ftm", "M1|1 2 K 3 4|\n");
    const RunResult r = run_melo({"build", "bad.ftm"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "bad.ftm:1:8: error: 'K' : unknown character (bar 1 of M1) [6110]\n"
              "melo: bad.ftm: no module written\n");
    // The directory holds the score alone, so no partial module is left either.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"bad.ftm"}));
}

struct UsageCase {
    std::vector<std::string> args;
    // Only the beginning of standard error; the rest of the usage text may change freely.
    const char* usage_start;
};

TEST(CommandLine, WrongLinesExitTwoWithTheUsage) {
    TempDir dir(false);
    dir.write("s.ftm", kScore);
    // Status 2 is for a wrong command line, 1 for a failure in the work itself. a.ftm and b.ftm do
    // not exist, yet it is their number that is reported: the arguments are judged before a file
    // is opened.
    const std::vector<UsageCase> cases = {
        {{}, "usage: melo COMMAND"},
        {{"nothing"}, "melo: unknown command 'nothing'\nusage: melo COMMAND"},
        {{"check"}, "melo check: no score given\nusage: melo check"},
        {{"check", "--bogus", "s.ftm"}, "melo check: unknown option '--bogus'\nusage: melo check"},
        {{"build", "a.ftm", "b.ftm"}, "melo build: give one score\nusage: melo build"},
        {{"play", "s.ftm", "--from"}, "melo play: option '--from' needs a value\nusage: melo play"},
        {{"play", "s.ftm", "--from", "0"}, "melo play: --from takes a bar number from 1\nusage: melo play"},
        {{"render", "s.ftm", "x.mp3"},
         "melo render: the output must end in .wav or .flac\nusage: melo render"},
        {{"midi", "s.ftm"}, "melo midi: give a score and an output file\nusage: melo midi"},
        {{"roll", "s.ftm", "x.jpg"}, "melo roll: the output must end in .svg or .png\nusage: melo roll"},
    };
    for (const UsageCase& c : cases) {
        const RunResult r = run_melo(c.args, dir.path());
        EXPECT_EQ(r.status, 2) << c.usage_start;
        // rfind from position 0 can match only at the very start, so 0 means that the text begins
        // with usage_start.
        EXPECT_EQ(r.err.rfind(c.usage_start, 0), 0u) << r.err;
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"s.ftm"}));
}

// Help that was asked for goes to standard output with status 0, unlike the usage after a wrong
// line. A new command has to be added to both lists here.
TEST(CommandLine, HelpForEveryCommandAndTheVersion) {
    TempDir dir(false);
    for (const char* command : {"check", "build", "play", "render", "midi", "roll"}) {
        const RunResult r = run_melo({command, "--help"}, dir.path());
        EXPECT_EQ(r.status, 0) << command;
        EXPECT_EQ(r.out.rfind(std::string("usage: melo ") + command, 0), 0u) << r.out;
        EXPECT_EQ(r.err, "");
    }
    const RunResult v = run_melo({"--version"}, dir.path());
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out, "melo 1.0\n");
    const RunResult h = run_melo({"--help"}, dir.path());
    EXPECT_EQ(h.status, 0);
    for (const char* command : {"check", "build", "play", "render", "midi", "roll"})
        EXPECT_NE(h.out.find(std::string("  ") + command + " "), std::string::npos) << command;
}

}  // namespace
}  // namespace melo::testing
