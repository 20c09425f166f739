// The job driver seen from outside: banner, usage, switches, exit status,
// the final line, and what is left in the directory.
#include <gtest/gtest.h>

#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace melodine::testing {
namespace {

// Runs the compiler on tiny scores and compares its output, mostly as one whole string that begins
// with this banner, so a changed space or line break fails a test. Messages show file names in
// capitals, while the files themselves are found and written in the case used on disk. Exit status
// and final line are separate signals: a score that cannot be opened ends without the final line,
// but one with errors inside still reaches it and exits with 1.
const std::string kBanner = "MELODINE 1.0 - FM music score compiler\n";
const std::string kUsage =
    "Usage:\n\tMELODINE ftm-filename [/P] [Mn]\n\nwhere:\n\t/P - play music after composing\n"
    "\t/Mn - message level, n is 0, 1 or 2\n";

// The level-1 progress of a score of `lines` lines that compiles cleanly.
std::string progress(const std::string& name, int lines) {
    // Each count ends in a carriage return alone, so on a terminal the next one overwrites it. For
    // one line the text is "Line - 1\r", followed by the two line breaks of the next part.
    std::string s = "Composing " + name + "\n\n";
    for (int i = 1; i <= lines; ++i) s += "Line - " + std::to_string(i) + "\r";
    s += "\n\n  [processing dot command]\n  [allocating midi channel]\n  [processing music score]\n"
         "  [creating ORK file]\n  [job completed]\n";
    return s;
}

TEST(CommandLine, NoArgumentPrintsUsageAndSucceeds) {
    TempDir dir(false);
    const RunResult r = run_melodine({}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kBanner + kUsage);
}

// With no file name the extension is added to nothing, which gives .FTM. The message level is
// still 1 here, so the Composing line comes before the error.
TEST(CommandLine, SwitchAloneLooksForDotFtm) {
    TempDir dir(false);
    const RunResult r = run_melodine({"/P"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, kBanner + "Composing .FTM\n\n.FTM: error 6100: .FTM : open file failed.\n");
}

TEST(CommandLine, MissingScoreEndsWithoutFinalLine) {
    TempDir dir(false);
    const RunResult r = run_melodine({"nothing", "/m0"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, kBanner + "NOTHING.FTM: error 6100: NOTHING.FTM : open file failed.\n");
    EXPECT_TRUE(dir.entries().empty());
}

// There is no a.ftm, so any attempt to open the first name would show up as error 6100.
TEST(CommandLine, LastFileNameWins) {
    TempDir dir(false);
    dir.write("b.ftm", "M1|1 2 3 4|\n");
    const RunResult r = run_melodine({"a", "b", "/M0"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kBanner + "  [job completed]\n");
    EXPECT_TRUE(dir.exists("b.ork"));
}

TEST(CommandLine, MessageLevels) {
    TempDir dir(false);
    dir.write("song.ftm", "M1|1 2 3 4|\n");
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    const std::string quiet = kBanner + "  [job completed]\n";
    const std::string normal = kBanner + progress("SONG.FTM", 1);
    // Beyond the level-1 text, this level names the instrument directory and the channel given to
    // each voice.
    const std::string detail = kBanner + "Composing SONG.FTM\n\nLine - 1\r\nInstrumnet directory - " +
                               [&] {
                                   std::string d = dir.path();
                                   // The message shows the directory in capitals too, so the
                                   // temporary path is converted the same way. The cast matters
                                   // because toupper is undefined for negative values, which a
                                   // plain char above 127 can have.
                                   for (char& c : d)
                                       c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                                   return d;
                               }() +
                               "\n\n  [processing dot command]\n  [allocating midi channel]\n"
                               "Voice 01 allocated to channel 01\n  [processing music score]\n"
                               "  [creating ORK file]\n  [job completed]\n";
    // Without a number after /M the level is 0, as with /Mx. Unknown switches and a lone slash
    // change nothing. -3 prints the same text as level 1, 9 counts as 2, and a space before the
    // digit is skipped.
    const Case cases[] = {
        {{"song", "/m0"}, quiet},
        {{"song", "/Mx"}, quiet},
        {{"song", "/M"}, quiet},
        {{"song"}, normal},
        {{"song", "/X"}, normal},
        {{"song", "/", "/M1"}, normal},
        {{"song", "/M-3"},
         kBanner + "Composing SONG.FTM\n\nLine - 1\r\n\n  [processing dot command]\n"
                   "  [allocating midi channel]\n  [processing music score]\n"
                   "  [creating ORK file]\n  [job completed]\n"},
        {{"song", "/M9"}, detail},
        {{"song", "/m 2"}, detail},
    };
    for (const Case& c : cases) {
        const RunResult r = run_melodine(c.args, dir.path());
        EXPECT_EQ(r.status, 0) << c.args.back();
        EXPECT_EQ(r.out, c.out) << c.args.back();
    }
}

// Only a slash marks a switch. Both names come after "song" and replace it, so the error must
// carry them and not SONG.FTM.
TEST(CommandLine, DashAndBareLettersAreFileNames) {
    TempDir dir(false);
    for (const std::string name : {"-P", "M2"}) {
        const RunResult r = run_melodine({"song", name, "/M0"}, dir.path());
        EXPECT_EQ(r.status, 1);
        std::string expected = kBanner;
        expected.append(name).append(".FTM: error 6100: ").append(name).append(".FTM : open file failed.\n");
        EXPECT_EQ(r.out, expected);
    }
}

TEST(CommandLine, InvalidVoiceHeaderKeepsTheJobGoing) {
    TempDir dir(false);
    dir.write("bad.ftm", ".TITLE x\nM17|1 2|\nM1|1 2 3 4|\nAllegro\n");
    const RunResult r = run_melodine({"bad", "/M0"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, kBanner + "BAD.FTM(2): error 6105: voice header M17 : invalid.\n  [job completed]\n");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"bad.ftm"});
}

TEST(CommandLine, OpensTheScoreWhateverItsCase) {
    for (const std::string on_disk : {"song.ftm", "Song.Ftm", "SONG.FTM"}) {
        TempDir dir(false);
        dir.write(on_disk, "M1|1|\n");
        const RunResult r = run_melodine({"song", "/M0"}, dir.path());
        EXPECT_EQ(r.status, 0) << on_disk;
        // The module keeps the score's stem as it is on disk, and its extension follows the
        // score's: .ftm gives .ork, while .Ftm and .FTM give .ORK.
        const std::string module = on_disk == "song.ftm"   ? "song.ork"
                                   : on_disk == "Song.Ftm" ? "Song.ORK"
                                                           : "SONG.ORK";
        EXPECT_TRUE(dir.exists(module)) << on_disk;
    }
}

TEST(CommandLine, ScoreInASubdirectoryWithBackslashes) {
    TempDir dir(false);
    std::filesystem::create_directories(dir.file("Tunes"));
    // An empty decoy: the extension typed by the user is replaced with FTM, so this file must not
    // be read even though its name matches.
    dir.write("Tunes/song.txt", "");
    dir.write("Tunes/Song.ftm", "M1|1|\n");
    const RunResult r = run_melodine({"tunes\\song.txt", "/M1"}, dir.path());
    EXPECT_EQ(r.status, 0);
    // 28 is the length of the text after the banner, from "Composing" to the "Li" that starts the
    // line count; the rest is left unchecked.
    EXPECT_EQ(r.out.substr(0, kBanner.size() + 28), kBanner + "Composing TUNES\\SONG.FTM\n\nLi");
    EXPECT_TRUE(dir.exists("Tunes/Song.ork"));
}

}  // namespace
}  // namespace melodine::testing

namespace melodine::testing {
namespace {

// On Linux a directory can be opened for reading and fails only when it is read, so a successful
// open alone does not prove that there is a score.
TEST(CommandLine, DirectoryNamedAsTheScoreCannotBeOpened) {
    TempDir dir(false);
    std::filesystem::create_directories(dir.file("d.ftm"));
    const RunResult r = run_melodine({"d", "/M0"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, kBanner + "D.FTM: error 6100: D.FTM : open file failed.\n");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"d.ftm"});
}

// Both directories match "a" when case is ignored, but only one holds the score. A search that
// settled on A would end in error 6100.
TEST(CommandLine, SiblingDirectoryDifferingInCaseDoesNotHideTheScore) {
    TempDir dir(false);
    std::filesystem::create_directories(dir.file("A"));
    std::filesystem::create_directories(dir.file("a"));
    dir.write("a/s.ftm", "M1|1 2 3 4|\n");
    const RunResult r = run_melodine({"a/s", "/M0"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(dir.exists("a/s.ork"));
}

}  // namespace
}  // namespace melodine::testing
