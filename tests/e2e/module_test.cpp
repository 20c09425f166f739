// The module on disk, written by the real program.
#include <gtest/gtest.h>

#include "support/compile.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace melodine::testing {
namespace {

// Runs the compiled program on small scores in a fresh temporary directory and compares exit
// status, printed text, directory listing and module bytes with values written out by hand. The
// expected module is built in two parts: a 40-byte header from the helper below, then the title,
// if there is one, and the event stream. The streams use running status, so a status byte appears
// only when the voice changes, and a note ends with velocity 0. Runs with /M0 print just the
// banner, errors and the closing line, which lets the output be compared whole.
const std::string kBanner = "MELODINE 1.0 - FM music score compiler\n";

// Builds the 40 header bytes: 20 fixed ones, 16 channel flags, then 4 more. `music` and `title`
// are offsets from the start of the module. With the title "Test" the title sits at 40 and the
// music at 40 + 5 = 45, its final zero counted; with no title the offsets are 40 and 0. Only the
// low byte of `title` is stored, so it must stay below 256.
std::vector<uint8_t> header(uint16_t music, uint16_t title, std::initializer_list<int> channels) {
    auto h =
        bytes({'O', 'R', 'K', 'A', 1, 1, 0, 0, music & 0xFF, music >> 8, 48, 0, 96, 0, title, 0, 0, 0, 0, 0});
    // One flag for each channel from 1 to 16, set when the channel is in the list; {1, 2} gives 1,
    // 1 and fourteen zeros.
    for (int c = 1; c <= 16; ++c)
        h.push_back(std::find(channels.begin(), channels.end(), c) != channels.end() ? 1 : 0);
    for (const int b : {0, 0, 120, 0}) h.push_back(static_cast<uint8_t>(b));
    return h;
}

TEST(Module, RoadOfOneScoreByteForByte) {
    TempDir dir(false);
    dir.write("song.ftm", ".TITLE Test\nM1|1 2 3 4|\n");
    const RunResult r = run_melodine({"song", "/M0"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kBanner + "  [job completed]\n");
    auto expected = header(45, 40, {1});
    // "Test" and its zero, then the events. Degrees 1 2 3 4 are notes 60 62 64 65, each 48 ticks
    // long, and 0x90 is written once because the status never changes.
    for (const int b :
         {0x54, 0x65, 0x73, 0x74, 0,  0x00, 0x90, 60, 64, 48, 60, 0,  0, 62,   64,   48,   62,
          0,    0,    64,   64,   48, 64,   0,    0,  65, 64, 48, 65, 0, 0x00, 0xFF, 0x2F, 0x00})
        expected.push_back(static_cast<uint8_t>(b));
    EXPECT_EQ(dir.read("song.ork"), expected);
}

TEST(Module, WorkedExamplesOfTiesAndOfTwoVoices) {
    TempDir dir(false);
    // The file name is in capitals and the command line is not: the score must still be found, and
    // the module takes the spelling of the file on disk, TIES.ORK.
    dir.write("TIES.FTM", "M1|[VEL=64.100.10]1. 2/3^3|5-1^0|\n");
    dir.write("duo.ftm", "M1|1 2 3 4|\nM2|5---|\n");
    EXPECT_EQ(run_melodine({"ties", "/M0"}, dir.path()).status, 0);
    EXPECT_EQ(run_melodine({"duo", "/M0"}, dir.path()).status, 0);
    auto ties = header(40, 0, {1});
    // Velocity starts at 64 and grows by 10 a note up to 100. The tied 3^3 sounds once, at 84 for
    // 96 ticks, but uses two steps, so 5 would get 104 and is held at 100. The rest after the last
    // note adds no time before the end of track.
    for (const int b : {0x00, 0x90, 0x3C, 0x40, 0x48, 0x3C, 0x00, 0x00, 0x3E, 0x4A, 0x18, 0x3E,
                        0x00, 0x00, 0x40, 0x54, 0x60, 0x40, 0x00, 0x00, 0x43, 0x64, 0x60, 0x43,
                        0x00, 0x00, 0x3C, 0x64, 0x30, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00})
        ties.push_back(static_cast<uint8_t>(b));
    EXPECT_EQ(dir.read("TIES.ORK"), ties);
    auto duo = header(40, 0, {1, 2});
    // Voice 2 holds note 67 through all four notes of voice 1. At equal times voice 1 comes first,
    // so 0x91 returns only after the last note-off of 65.
    for (const int b : {0x00, 0x90, 0x3C, 0x40, 0x00, 0x91, 0x43, 0x40, 0x30, 0x90, 0x3C, 0x00, 0x00,
                        0x3E, 0x40, 0x30, 0x3E, 0x00, 0x00, 0x40, 0x40, 0x30, 0x40, 0x00, 0x00, 0x41,
                        0x40, 0x30, 0x41, 0x00, 0x00, 0x91, 0x43, 0x00, 0x00, 0xFF, 0x2F, 0x00})
        duo.push_back(static_cast<uint8_t>(b));
    EXPECT_EQ(dir.read("duo.ork"), duo);
}

TEST(Module, ScoreWithoutMusicLines) {
    TempDir dir(false);
    dir.write("empty.ftm", ".TITLE Song\n");
    EXPECT_EQ(run_melodine({"empty", "/M0"}, dir.path()).status, 0);
    // No channel flag is set, and the music is nothing but the end of track.
    auto expected = header(45, 40, {});
    for (const int b : {0x53, 0x6F, 0x6E, 0x67, 0, 0x00, 0xFF, 0x2F, 0x00})
        expected.push_back(static_cast<uint8_t>(b));
    EXPECT_EQ(dir.read("empty.ork"), expected);
}

// Base names whose module name still fits in 255 bytes, the longest among
// them: the module is written beside them however long its name.
TEST(Module, LongBaseNamesGiveTheirModule) {
    // With its four-character extension the longest base name makes exactly 251 + 4 = 255 bytes. A
    // working name made by adding to the module's name would no longer fit.
    for (const std::size_t length : {243u, 244u, 247u, 251u}) {
        TempDir dir(false);
        const std::string base(length, 'a');
        dir.write(base + ".ftm", "M1|1|\n");
        const RunResult r = run_melodine({base, "/M0"}, dir.path());
        EXPECT_EQ(r.status, 0) << length << ": " << r.out;
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{base + ".ftm", base + ".ork"})) << length;
    }
}

TEST(Module, ErrorsLeaveNoModuleAndKeepAnOlderOne) {
    TempDir dir(false);
    // Voices run from 1 to 16, so M17 is the first invalid header.
    dir.write("song.ftm", "M17|1 2 3 4|\n");
    dir.write("song.ork", "OLD");
    const RunResult r = run_melodine({"song", "/M0"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, kBanner + "SONG.FTM(1): error 6105: voice header M17 : invalid.\n  [job completed]\n");
    EXPECT_EQ(dir.read("song.ork"), bytes({'O', 'L', 'D'}));
}

TEST(Module, DirectoryWhereTheModuleWouldGo) {
    TempDir dir(false);
    dir.write("song.ftm", "M1|1 2 3 4|\n");
    // A directory already holds the module's name, so the new module cannot take its place. The
    // listing at the end also shows that no working file stays behind.
    std::filesystem::create_directories(dir.file("song.ork"));
    const RunResult r = run_melodine({"song", "/M0"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, kBanner + "SONG.FTM: error 6103: SONG.ORK : create file failed.\n  [job completed]\n");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"song.ftm", "song.ork"}));
}

TEST(Module, PlayWithoutADriverDeletesTheModule) {
    TempDir dir(false);
    dir.write("song.ftm", "M1|1 2 3 4|\n");
    const RunResult r = run_melodine({"song", "/P", "/M0"}, dir.path(), {{"ORKPLAY", "none"}});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              kBanner + "SONG.FTM: error 6119: ORKPLAY not installed.\nError found! SONG.ORK deleted\n");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"song.ftm"});
}

// Several times 65,535 bytes of music, every event known in advance: each
// bar of voice 1 plays the degrees 1 2 3 4, voice 2 holds degree 5 for the
// whole bar and ends it when its next note begins.
TEST(Module, LongMusicSpillsAndDecodesExactly) {
    TempDir dir(false);
    // The spill file's usual name is taken beforehand. The program still reports that name, but
    // must leave these 20 bytes alone and remove its own file.
    dir.write("%%ORK%%", "somebody else's file");
    const int bars = 12000;
    std::string score;
    for (int line = 0; line < bars / 15; ++line) {
        score += "M1|";
        for (int b = 0; b < 15; ++b) score += "1 2 3 4|";
        score += "\nM2|";
        for (int b = 0; b < 15; ++b) score += "5---|";
        score += "\n";
    }
    dir.write("long.ftm", score);
    // Run without /M0, since the message about the temporary file is checked below.
    const RunResult r = run_melodine({"long"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Temporary file %%ORK%% created\n"), std::string::npos);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"%%ORK%%", "long.ftm", "long.ork"}));
    EXPECT_EQ(dir.read("%%ORK%%").size(), 20u);

    std::vector<uint8_t> expected;
    for (int b = 0; b < bars; ++b) {
        const auto push = [&](std::initializer_list<int> v) {
            for (const int x : v) expected.push_back(static_cast<uint8_t>(x));
        };
        // The first bar has no earlier note to end and must open with a status byte. Later bars
        // start under the 0x90 left by voice 1's last note-off, so their first note-on goes
        // without one.
        if (b == 0)
            push({0x00, 0x90, 60, 64, 0x00, 0x91, 67, 64});
        else
            push({0x00, 60, 64, 0x00, 0x91, 67, 0, 0x00, 67, 64});  // voice 1 first, then voice 2
        push({0x30, 0x90, 60, 0, 0x00, 62, 64});
        push({0x30, 62, 0, 0x00, 64, 64});
        push({0x30, 64, 0, 0x00, 65, 64});
        push({0x30, 65, 0});
    }
    // Voice 2's last note ends here, as no further note follows to end it. The total is 30 +
    // 11,999 x 32 + 8 = 384,006 bytes.
    for (const int x : {0x00, 0x91, 67, 0, 0x00, 0xFF, 0x2F, 0x00})
        expected.push_back(static_cast<uint8_t>(x));
    const auto module = dir.read("long.ork");
    ASSERT_GT(module.size(), 3u * 65535u);
    EXPECT_TRUE(std::vector<uint8_t>(module.begin() + 40, module.end()) == expected);
    EXPECT_EQ(module.size() - 40, expected.size());
}

}  // namespace
}  // namespace melodine::testing
