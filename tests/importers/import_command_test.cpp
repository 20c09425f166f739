// `melo import` as a user runs it: its command line, its exit statuses, its
// messages, and the files it writes and leaves alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "midi_builder.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace {

using melodine::testing::binary_path;
using melodine::testing::run_binary;
using melodine::testing::TempDir;

// Runs the built program in a temporary directory and compares its exit status, its two output
// streams and the names left in the directory. Status 2 stands for a wrong command line and 1 for
// a file that cannot be read or written. Reports and complaints go to standard error, while help
// goes to standard output. Songs come from small_song, so the expected counts and timing follow
// from its three notes.
const std::string kMelo = binary_path("src/melo/melo");

std::string small_song() {
    midi_import::testing::Song s;
    // Start, length and key: the notes follow each other without a gap, and each starts on a
    // multiple of 480, which is why the report can promise a timing shift of 0.0.
    s.notes = {{0, 480, 60}, {480, 480, 64}, {960, 960, 67}};
    const std::vector<uint8_t> bytes = midi_import::testing::make_midi(s);
    return {bytes.begin(), bytes.end()};
}

std::string text(const TempDir& dir, const std::string& name) {
    const std::vector<uint8_t> bytes = dir.read(name);
    return {bytes.begin(), bytes.end()};
}

TEST(ImportCommand, CommandLine) {
    TempDir dir;
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err_start;
    };
    // No a.mid exists here, yet its cases expect status 2: the command line is judged before a
    // file is opened. Only missing.mid gets as far as the opening.
    const std::vector<Case> cases = {
        {{"import"}, 2, "usage: melo import SONG.mid [-o SONG.ftm]\n"},
        {{"import", "a.mid", "b.mid"}, 2, "usage: melo import SONG.mid [-o SONG.ftm]\n"},
        {{"import", "a.mid", "-o"}, 2, "usage: melo import SONG.mid [-o SONG.ftm]\n"},
        {{"import", "--loud", "a.mid"}, 2, "melo import: unknown option '--loud'\n"},
        {{"import", "missing.mid"}, 1, "melo import: missing.mid: cannot open: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        const auto r = run_binary(kMelo, c.args, dir.path());
        EXPECT_EQ(r.status, c.status) << c.args.back();
        // Only the beginning is compared, so more text may follow the usage line.
        EXPECT_EQ(r.err.substr(0, c.err_start.size()), c.err_start) << r.err;
        EXPECT_EQ(r.out, "");
    }
    const auto help = run_binary(kMelo, {"import", "--help"}, dir.path());
    EXPECT_EQ(help.status, 0);
    // rfind with position 0 can match only at the very start, so this is a prefix test.
    EXPECT_EQ(help.out.rfind("usage: melo import SONG.mid [-o SONG.ftm]\n", 0), 0u);
    const auto list = run_binary(kMelo, {"--help"}, dir.path());
    EXPECT_NE(list.out.find("  import   turn a MIDI file into a score\n"), std::string::npos) << list.out;
    EXPECT_EQ(dir.entries(), std::vector<std::string>{});
}

TEST(ImportCommand, WritesBesideTheFileAndReports) {
    TempDir dir;
    dir.write("Tune.MID", small_song());
    const auto r = run_binary(kMelo, {"import", "Tune.MID"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.rfind("Tune.MID: 3 notes in, 3 out (100.0 %)\n", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("Tune.MID: grid sixteenths, largest timing shift 0.0 units"), std::string::npos)
        << r.err;
    // The extension is replaced whatever its case, and the stem keeps its capital.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"Tune.MID", "Tune.ftm"}));
    // The leading line break makes sure the directive starts a line of its own.
    EXPECT_NE(text(dir, "Tune.ftm").find("\n.TITLE Test song\n"), std::string::npos);
}

TEST(ImportCommand, ReplacesAFileOnlyWhenNamed) {
    TempDir dir;
    dir.write("song.mid", small_song());
    dir.write("song.ftm", "mine\n");
    const auto refused = run_binary(kMelo, {"import", "song.mid"}, dir.path());
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "melo import: song.ftm: the file exists; name it with -o to replace it\n");
    EXPECT_EQ(text(dir, "song.ftm"), "mine\n");
    // Same directory and same files as the refused run; naming the output is the only difference.
    const auto replaced = run_binary(kMelo, {"import", "song.mid", "-o", "song.ftm"}, dir.path());
    EXPECT_EQ(replaced.status, 0) << replaced.err;
    EXPECT_EQ(text(dir, "song.ftm").rfind("; Imported from a MIDI file", 0), 0u);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"song.ftm", "song.mid"}));
}

TEST(ImportCommand, DamagedAndUnwritable) {
    TempDir dir;
    dir.write("bad.mid", "MThd");
    const auto bad = run_binary(kMelo, {"import", "bad.mid"}, dir.path());
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err, "melo import: bad.mid: the MThd header is cut off\n");
    // The length 14 keeps the zero bytes: 4 for the id, 4 for the length 6, then format 2, one
    // track and division 96 (octal 140). No track follows, so the format must be refused before
    // tracks are looked for.
    dir.write("bad2.mid", std::string("MThd\0\0\0\6\0\2\0\1\0\140", 14));
    const auto two = run_binary(kMelo, {"import", "bad2.mid"}, dir.path());
    EXPECT_EQ(two.status, 1);
    EXPECT_EQ(two.err,
              "melo import: bad2.mid: format 2 files hold separate songs; only formats 0 and 1 are read\n");
    // The input is good this time, so the failure can come only from the output path.
    dir.write("song.mid", small_song());
    const auto nowhere = run_binary(kMelo, {"import", "song.mid", "-o", "no/such/dir/song.ftm"}, dir.path());
    EXPECT_EQ(nowhere.status, 1);
    EXPECT_EQ(nowhere.err.rfind("melo import: no/such/dir/song.ftm: cannot create: ", 0), 0u) << nowhere.err;
    // Neither an output file nor the directories of the path may be left by the failed runs.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"bad.mid", "bad2.mid", "song.mid"}));
}

}  // namespace
