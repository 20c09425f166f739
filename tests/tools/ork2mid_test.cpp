// ork2mid end to end: the real binary on hand-made modules (described in
// tests/data/modules/README.md) and on one compiled from a score; the MIDI
// files are read back with midicsv (Debian package midicsv).
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace melodine::testing {
namespace {

namespace fs = std::filesystem;

// binary_path() supplies the program under test, so each run starts a separate process and the
// tests see just its exit status, its two output streams and the files it leaves.
const std::string kOrk2mid = binary_path("tools/ork2mid/ork2mid");
const std::string kMidicsv = "/usr/bin/midicsv";
// Two string literals joined by the compiler, so MELODINE_TEST_DATA must expand to a quoted path.
// The final slash is needed because copy() appends the bare file name.
const std::string kModules = MELODINE_TEST_DATA "/modules/";
// Compared with the whole of stderr, so the newline at the end counts.
const std::string kUsage = "usage: ork2mid FILE.ORK OUT.mid\n";

// Googletest builds a new fixture object for each TEST_F, so no test sees the TempDir object of
// another.
class Ork2mid : public ::testing::Test {
protected:
    TempDir dir{false};
    // copy_file throws when the source is missing or the target already exists. A wrong module
    // name therefore fails the test here instead of turning up later as an ork2mid error.
    void copy(const char* name) { fs::copy_file(kModules + name, dir.file(name)); }
    // The tests pass bare file names along with dir.path(), which keeps the temporary path out of
    // the messages they expect.
    RunResult run(const std::vector<std::string>& args) { return run_binary(kOrk2mid, args, dir.path()); }
    // The MIDI file as midicsv's lines.
    std::vector<std::string> csv(const std::string& midi) {
        const RunResult r = run_binary(kMidicsv, {midi}, dir.path());
        // ASSERT_EQ cannot be used here, since its bare return does not compile in a function that
        // returns a value. After a failure the function carries on and returns whatever lines
        // midicsv printed.
        EXPECT_EQ(r.status, 0) << "midicsv (Debian package midicsv): " << r.err;
        std::vector<std::string> lines;
        std::istringstream in(r.out);
        // getline drops the newline, so expected lines are written without one. Empty output gives
        // an empty vector.
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // Only the lines whose record type is `type`.
    std::vector<std::string> csv_of(const std::string& midi, const std::string& type) {
        std::vector<std::string> picked;
        for (const std::string& line : csv(midi))
            if (line.find(", " + type) != std::string::npos) picked.push_back(line);
        return picked;
    }
};

TEST_F(Ork2mid, EveryEventKind) {
    copy("every_event.ork");
    const RunResult r = run({"every_event.ork", "out.mid"});
    // Stops the test on failure, because the later comparison needs out.mid to exist.
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    // Header's 48 ticks a quarter at 96 ticks a second: a quarter is 0.5 s,
    // 500000 us. Markers and modes go to the first track; the sides of
    // channel 2 become pan 0 (left only) at 0 and 127 (right only) at 97.
    const std::vector<std::string> expected = {
        "0, 0, Header, 1, 3, 48",
        "1, 0, Start_track",
        "1, 0, Title_t, \"Tiny\"",
        "1, 0, Text_t, \"Me\"",
        "1, 0, Text_t, \"\xE9t\"\"\"",
        "1, 0, Tempo, 500000",
        "1, 0, Text_t, \"percussion mode\"",
        "1, 0, Text_t, \"melody mode\"",
        "1, 48, Marker_t, \"80\"",
        "1, 97, End_track",
        "2, 0, Start_track",
        "2, 0, Title_t, \"channel 1\"",
        "2, 0, Program_c, 0, 0",
        "2, 0, Note_on_c, 0, 60, 64",
        "2, 48, Note_on_c, 0, 60, 0",
        "2, 97, End_track",
        "3, 0, Start_track",
        "3, 0, Title_t, \"channel 2\"",
        "3, 0, Control_c, 1, 10, 0",
        "3, 0, Note_on_c, 1, 67, 127",
        "3, 97, Note_on_c, 1, 67, 0",
        "3, 97, Control_c, 1, 10, 127",
        "3, 97, End_track",
        "0, 0, End_of_file",
    };
    // The whole file is compared, so a missing, extra or reordered record fails. Velocity 0 ends a
    // note. Each track ends at the last tick of the music: channel 1 falls silent at 48, yet its
    // End_track stands at 97. The three quotes closing the \xE9t text are one quote of the text,
    // doubled by midicsv, and the closing one.
    EXPECT_EQ(csv("out.mid"), expected);
}

TEST_F(Ork2mid, EmptyMusicBlock) {
    copy("empty.ork");
    ASSERT_EQ(run({"empty.ork", "out.mid"}).status, 0);
    // Without events there are no channel tracks, just the first track, which still carries the
    // tempo and ends at tick 0.
    EXPECT_EQ(csv("out.mid"), (std::vector<std::string>{
                                  "0, 0, Header, 1, 1, 48",
                                  "1, 0, Start_track",
                                  "1, 0, Tempo, 500000",
                                  "1, 0, End_track",
                                  "0, 0, End_of_file",
                              }));
}

TEST_F(Ork2mid, NotesOfACompiledScoreKeepTheirTimesAndChannels) {
    dir.write("DUET.FTM", ".TITLE Duet\nM1|1 2 3 4|\nM2|3 4 5 6|\n");
    // This step has to leave DUET.ORK in the temporary directory, as the conversion below reads it
    // from there.
    const RunResult compiled = run_melodine({"DUET", "/M0"}, dir.path());
    ASSERT_EQ(compiled.status, 0) << compiled.out;
    ASSERT_EQ(run({"DUET.ORK", "duet.mid"}).status, 0);
    // Records are picked by type from here on, so kinds not listed, such as program changes, may
    // vary without failing the test. Each csv_of() call runs midicsv again.
    EXPECT_EQ(csv_of("duet.mid", "Header"), std::vector<std::string>{"0, 0, Header, 1, 3, 48"});
    EXPECT_EQ(csv_of("duet.mid", "Tempo"), std::vector<std::string>{"1, 0, Tempo, 500000"});
    EXPECT_EQ(csv_of("duet.mid", "Title_t"),
              (std::vector<std::string>{"1, 0, Title_t, \"Duet\"", "2, 0, Title_t, \"channel 1\"",
                                        "3, 0, Title_t, \"channel 2\""}));
    // Voice 1 on channel 1 (MIDI 0): C D E F; voice 2 on channel 2: E F G A;
    // a quarter each, 48 ticks, velocity 64.
    EXPECT_EQ(csv_of("duet.mid", "Note_on_c"), (std::vector<std::string>{
                                                   "2, 0, Note_on_c, 0, 60, 64",
                                                   "2, 48, Note_on_c, 0, 60, 0",
                                                   "2, 48, Note_on_c, 0, 62, 64",
                                                   "2, 96, Note_on_c, 0, 62, 0",
                                                   "2, 96, Note_on_c, 0, 64, 64",
                                                   "2, 144, Note_on_c, 0, 64, 0",
                                                   "2, 144, Note_on_c, 0, 65, 64",
                                                   "2, 192, Note_on_c, 0, 65, 0",
                                                   "3, 0, Note_on_c, 1, 64, 64",
                                                   "3, 48, Note_on_c, 1, 64, 0",
                                                   "3, 48, Note_on_c, 1, 65, 64",
                                                   "3, 96, Note_on_c, 1, 65, 0",
                                                   "3, 96, Note_on_c, 1, 67, 64",
                                                   "3, 144, Note_on_c, 1, 67, 0",
                                                   "3, 144, Note_on_c, 1, 69, 64",
                                                   "3, 192, Note_on_c, 1, 69, 0",
                                               }));
    // Four quarters of 48 ticks make 192, the end of the last note in both voices and so of all
    // three tracks.
    EXPECT_EQ(csv_of("duet.mid", "End_track"),
              (std::vector<std::string>{"1, 192, End_track", "2, 192, End_track", "3, 192, End_track"}));
}

TEST_F(Ork2mid, TempoChosenSoThatTicksStayExact) {
    // .TEMPO 100 at 96 ticks a second: 57 ticks a quarter (57.6 dropped to
    // 57). 60 000 000 / 100 would be wrong for 57 ticks; 57 ticks of
    // 1 / 96 s are 593750 us. A note A4 of 57 ticks.
    std::string m = std::string("ORKA\x01\x01\x00\x00\x28\x00\x39\x00\x60\x00", 14);
    // Explicit lengths are needed for all these pieces: they contain zero bytes, and a string
    // built from a plain literal would stop at the first one. Change a length together with its
    // bytes.
    m += std::string(24, '\0');
    m += std::string("\x64\x00", 2);
    m += std::string("\x00\x90\x45\x50\x39\x45\x00\x00\xFF\x2F\x00", 11);
    dir.write("slow.ork", m);
    ASSERT_EQ(run({"slow.ork", "slow.mid"}).status, 0);
    // 57 / 96 s is 0.59375 s. With 600000 us the same 57 ticks would last 0.6 s, which is 95 ticks
    // a second instead of 96, and the music would run slow.
    EXPECT_EQ(csv("slow.mid"), (std::vector<std::string>{
                                   "0, 0, Header, 1, 2, 57",
                                   "1, 0, Start_track",
                                   "1, 0, Tempo, 593750",
                                   "1, 57, End_track",
                                   "2, 0, Start_track",
                                   "2, 0, Title_t, \"channel 1\"",
                                   "2, 0, Note_on_c, 0, 69, 80",
                                   "2, 57, Note_on_c, 0, 69, 0",
                                   "2, 57, End_track",
                                   "0, 0, End_of_file",
                               }));
}

TEST_F(Ork2mid, ModulesThatCannotBeExported) {
    copy("damaged_stream.ork");
    copy("title_beyond_end.ork");
    dir.write("notes.txt", "hello\n");
    // On Linux a directory can be opened for reading and fails at the first read, so this case
    // reaches the "cannot read" message where missing.ork gets "cannot open".
    fs::create_directory(dir.file("folder.ork"));
    const struct {
        const char* file;
        // A start that ends in a newline fixes the entire message, given the one-line check in the
        // loop. The two shorter ones fix just the program and file name and leave the reason open.
        std::string start;
    } cases[] = {
        {"damaged_stream.ork", "ork2mid: damaged_stream.ork: damaged: truncated event at music byte 7\n"},
        {"title_beyond_end.ork", "ork2mid: title_beyond_end.ork: "},
        {"notes.txt", "ork2mid: notes.txt: "},
        {"missing.ork", "ork2mid: missing.ork: cannot open: No such file or directory\n"},
        {"folder.ork", "ork2mid: folder.ork: cannot read: Is a directory\n"},
    };
    for (const auto& k : cases) {
        const RunResult r = run({k.file, "out.mid"});
        EXPECT_EQ(r.status, 1) << k.file;
        EXPECT_EQ(r.out, "");
        // rfind with position 0 tries the very beginning only, which makes it a "starts with"
        // test.
        EXPECT_EQ(r.err.rfind(k.start, 0), 0u) << r.err;
        // The first newline must be the last character, so the message is exactly one line. For an
        // empty stderr both sides equal npos, and it is the prefix check above that rejects it.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        // All cases share this output name, so a file left by one would also fail those after it.
        EXPECT_FALSE(dir.exists("out.mid")) << k.file;
    }
}

TEST_F(Ork2mid, OutputThatCannotBeWritten) {
    copy("empty.ork");
    // The input is a valid module, which leaves the output path as the cause of the failure.
    // Missing parent directories are not created.
    const RunResult r = run({"empty.ork", "no/such/dir/out.mid"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ork2mid: no/such/dir/out.mid: cannot create: No such file or directory\n");
}

TEST_F(Ork2mid, UsageErrors) {
    copy("empty.ork");
    // No argument, one, three, and an option-like first argument. The module exists and converts,
    // so the failure comes from the arguments alone.
    const std::vector<std::vector<std::string>> cases = {
        {}, {"empty.ork"}, {"empty.ork", "a.mid", "b.mid"}, {"-x", "empty.ork", "a.mid"}};
    for (const auto& args : cases) {
        const RunResult r = run(args);
        // Status 2 sets usage errors apart from the 1 given for files that cannot be read or
        // written. PrintToString is needed because a vector has no stream operator.
        EXPECT_EQ(r.status, 2) << ::testing::PrintToString(args);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, kUsage);
    }
    // One check after the loop covers all runs, since an a.mid or b.mid made by any of them would
    // still be listed.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"empty.ork"});
}

}  // namespace
}  // namespace melodine::testing
