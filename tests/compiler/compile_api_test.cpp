// The compile API in memory: the same module and messages as the program,
// diagnostics as records with their columns, and the music in score units.
#include "compiler/compile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "support/file_text.h"
#include "support/gm_set_examples.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace melodine::testing {
namespace {

namespace fs = std::filesystem;

// Instruments from a directory, by the file's own name in any letter case.
InstrumentSource instruments_in(const fs::path& dir) {
    return [dir](const std::string& path) -> std::optional<std::vector<uint8_t>> {
        // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is
        // taken as the name.
        std::string base = path.substr(path.find_last_of('/') + 1);
        for (const auto& e : fs::directory_iterator(dir)) {
            std::string name = e.path().filename();
            std::transform(name.begin(), name.end(), name.begin(), ::toupper);
            // Only the name on disk was raised to capitals; base is compared as it came, so the
            // caller must ask in capitals.
            if (name == base) return file_bytes(e.path());
        }
        return std::nullopt;
    };
}

// Sets no instrument source, no player and no memory limit; tests that need one of these fill a
// CompileInput themselves. The name "song" is what messages show as SONG.FTM.
CompileResult compile_text(const std::string& score, int level = 0) {
    CompileInput in;
    in.score = score;
    in.name = "song";
    in.options.message_level = level;
    return compile(in);
}

TEST(CompileApi, ExamplesGiveTheProgramsModulesAndMessages) {
    const fs::path examples = fs::path(MELODINE_SOURCE_DIR) / "examples";
    TempDir dir;
    fs::copy(examples, dir.path(), fs::copy_options::recursive);
    int compiled = 0;
    for (const auto& e : fs::directory_iterator(examples)) {
        if (e.path().extension() != ".ftm" || uses_gm_set(e.path())) continue;
        const std::string stem = e.path().stem();
        const RunResult run = run_melodine({stem, "/M1"}, dir.path());
        ASSERT_EQ(run.status, 0) << stem;
        const std::string score = file_text(e.path());
        CompileInput in;
        in.score = score;
        in.name = stem;
        in.options.message_level = 1;
        in.instruments = instruments_in(examples / "instruments");
        const CompileResult r = compile(in);
        EXPECT_EQ(r.exit_status, 0) << stem;
        ASSERT_TRUE(r.module.has_value()) << stem;
        EXPECT_EQ(*r.module, file_bytes(fs::path(dir.path()) / (stem + ".ork"))) << stem;
        EXPECT_EQ(r.output, run.out) << stem;
        EXPECT_FALSE(r.music.notes.empty()) << stem;
        ++compiled;
    }
    EXPECT_GE(compiled, 5);
}

TEST(CompileApi, DiagnosticsCarryTheirPlace) {
    // 'K' stands in column 8 of line 2; the bar holds three quarters.
    const CompileResult r = compile_text(".TEMPO 120\nM1|1 2 K 3|\n");
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_FALSE(r.module.has_value());
    // An assertion that ends the test, since the first two records are indexed below.
    ASSERT_GE(r.diagnostics.size(), 2u);
    const Diagnostic& unknown = r.diagnostics[0];
    EXPECT_EQ(unknown.number, 6110);
    EXPECT_EQ(unknown.severity, Severity::error);
    EXPECT_EQ(unknown.line, 2u);
    EXPECT_EQ(unknown.column, 8u);
    EXPECT_EQ(unknown.bar, 1);
    // Voices count from 0 here, so M1 is voice 0, while bars, lines and columns count from 1.
    EXPECT_EQ(unknown.voice, 0);
    EXPECT_EQ(unknown.arguments, std::vector<std::string>{"K"});
    // The message has neither place nor severity nor closing period; text is the full line as it
    // is printed, without its newline.
    EXPECT_EQ(unknown.message, "'K' : unknown character (bar 1)");
    EXPECT_EQ(unknown.text, "SONG.FTM(2): error 6110: 'K' : unknown character (bar 1).");
    const Diagnostic& timing = r.diagnostics[1];
    EXPECT_EQ(timing.number, 6107);
    EXPECT_EQ(timing.severity, Severity::warning);
    EXPECT_EQ(timing.column, 11u);  // the bar line
    ASSERT_TRUE(timing.timing.has_value());
    EXPECT_EQ(timing.timing->expected, 1920u);
    // K takes no time, so the bar holds 3 x 480 = 1440 of the 4 x 480 = 1920 units expected.
    EXPECT_EQ(timing.timing->actual, 1440u);
    EXPECT_NE(r.output.find(unknown.text + "\n"), std::string::npos);
}

// A compile for diagnostics alone keeps no line's tidied text and no
// module bytes: its messages and places are the same.
TEST(CompileApi, ACompileForDiagnosticsAloneGivesTheSamePlaces) {
    // Line 1 is 205 bytes: "line too long" for it. The comment of 100
    // two-byte characters is read in two; 'K' stands at column 8 of the
    // file's line 2, which starts at byte 203, and is the compiler's line 3.
    const std::string cut = "M1|" + std::string(200, ' ') + "K|\n";
    std::string wide = "; ";
    for (int i = 0; i < 100; ++i) wide += "\xC3\xA9";
    wide += "\nM1|1 2 K 3|\n";
    for (const std::string& score : {std::string(".TEMPO 120\nM1|1 2 K 3|\n"), cut, wide}) {
        const CompileResult full = compile_text(score);
        CompileInput in;
        in.score = score;
        in.name = "song";
        in.options.message_level = 0;
        in.options.collect_music = in.options.collect_hints = in.options.collect_module = false;
        const CompileResult lean = compile(in);
        EXPECT_EQ(lean.exit_status, full.exit_status) << score;
        EXPECT_EQ(lean.output, full.output) << score;
        EXPECT_FALSE(lean.module.has_value());
        ASSERT_EQ(lean.diagnostics.size(), full.diagnostics.size()) << score;
        for (std::size_t i = 0; i < lean.diagnostics.size(); ++i) {
            EXPECT_EQ(lean.diagnostics[i].text, full.diagnostics[i].text) << score;
            EXPECT_EQ(lean.diagnostics[i].column, full.diagnostics[i].column) << score;
            EXPECT_EQ(lean.diagnostics[i].place, full.diagnostics[i].place) << score;
        }
    }
    CompileInput in;
    in.options.collect_music = in.options.collect_hints = in.options.collect_module = false;
    in.score = cut;
    CompileResult r = compile(in);
    ASSERT_FALSE(r.diagnostics.empty());
    EXPECT_EQ(r.diagnostics[0].number, 6100);
    EXPECT_EQ(r.diagnostics[0].place, (FilePlace{1, 0, 0}));
    in.score = wide;
    r = compile(in);
    // (Before it: the line too long, and its second read, taken for no command.)
    const auto k = std::find_if(r.diagnostics.begin(), r.diagnostics.end(),
                                [](const Diagnostic& d) { return d.number == 6110; });
    ASSERT_NE(k, r.diagnostics.end());
    EXPECT_EQ(k->line, 3u);
    EXPECT_EQ(k->column, 8u);
    EXPECT_EQ(k->place, (FilePlace{2, 8, 210}));
}

TEST(CompileApi, VoiceBarsCountFromTheStartOfThePiece) {
    // The second line's first bar is bar 1 as printed, bar 3 of the voice.
    const CompileResult r = compile_text("M1|1 2 3 4|1 2 3 4|\nM1|1 2 3|\n");
    ASSERT_EQ(r.diagnostics.size(), 1u);
    EXPECT_EQ(r.diagnostics[0].line, 2u);
    EXPECT_EQ(r.diagnostics[0].bar, 1);
    EXPECT_EQ(r.diagnostics[0].voice_bar, 3);
}

// The key as written is the header's: a .KEY after the first music line
// is ignored by the compiler, so the music's key text is not taken from it.
TEST(CompileApi, TheKeyTextIsTheHeadersOwn) {
    const CompileResult r = compile_text(".KEY #F\nM1|1 2 3 4|\n.KEY @G\n");
    EXPECT_EQ(r.music.key_text, "#F");
    EXPECT_EQ(compile_text("M1|1 2 3 4|\n.KEY @G\n").music.key_text, "");
}

TEST(CompileApi, NotesInScoreUnits) {
    // C major, octave 3: 1 is note 60. A quarter, two eighths, a half held by '-'.
    const CompileResult r = compile_text("M1|1 23/ 4-|\n");
    ASSERT_EQ(r.exit_status, 0) << r.output;
    struct Expected {
        uint32_t column;
        uint64_t start;
        uint32_t length;
        uint8_t pitch;
    };
    // The '/' after 23 halves both notes, 480 to 240 each, and the '-' doubles the last one to
    // 960. The starts are running sums, 0, 480, 720 and 960, and 960 + 960 gives the end at 1920.
    // Columns count every character from 1, the "M1|" included.
    const Expected expected[] = {{4, 0, 480, 60}, {6, 480, 240, 62}, {7, 720, 240, 64}, {10, 960, 960, 65}};
    ASSERT_EQ(r.music.notes.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const ScoreNote& n = r.music.notes[i];
        EXPECT_EQ(n.voice, 0);
        EXPECT_EQ(n.line, 1u);
        EXPECT_EQ(n.column, expected[i].column) << i;
        EXPECT_EQ(n.start, expected[i].start) << i;
        EXPECT_EQ(n.length, expected[i].length) << i;
        EXPECT_EQ(n.pitch, expected[i].pitch) << i;
        EXPECT_EQ(n.velocity, 64);
    }
    EXPECT_EQ(r.music.end, 1920u);
}

TEST(CompileApi, ChangesKeepTheirTimeAcrossATempoChange) {
    // A bar at 120, then the tempo switch, then a bar in 3/4 with the side.
    const CompileResult r = compile_text("M1|1 2 3 4|[S=60,T=3/4]1 [X=L]2 3|\n");
    ASSERT_EQ(r.exit_status, 0) << r.output;
    // One bracket with two settings gives two records in written order, and the later bracket
    // gives the third.
    ASSERT_EQ(r.music.changes.size(), 3u);
    EXPECT_EQ(r.music.changes[0].kind, ScoreChange::Kind::tempo);
    EXPECT_EQ(r.music.changes[0].value, 60);
    EXPECT_EQ(r.music.changes[0].time, 1920u);
    // The column of the opening bracket: three characters of "M1|", seven of notes and a bar line
    // come before it.
    EXPECT_EQ(r.music.changes[0].column, 12u);
    EXPECT_EQ(r.music.changes[1].kind, ScoreChange::Kind::time_signature);
    EXPECT_EQ(r.music.changes[1].value, 3);
    EXPECT_EQ(r.music.changes[1].value2, 4);
    EXPECT_EQ(r.music.changes[2].kind, ScoreChange::Kind::side);
    EXPECT_EQ(r.music.changes[2].value, 'L');
    // One quarter into the second bar. Score units do not stretch with the tempo, so a quarter is
    // 480 at 60 as it is at 120.
    EXPECT_EQ(r.music.changes[2].time, 1920u + 480u);
    ASSERT_EQ(r.music.notes.size(), 7u);
    EXPECT_EQ(r.music.notes[6].start, 1920u + 960u);
    // The 3/4 bar is full with 3 x 480 = 1440 units, which is why no timing warning is expected.
    EXPECT_EQ(r.music.end, 1920u + 1440u);
}

TEST(CompileApi, WithoutNotesTheBarsStayAndOnlyTimeSignaturesAreKept) {
    // The same score as above: one bar at 120 in 4/4, then 3/4 at 60.
    CompileInput in;
    const std::string score = "M1|1 2 3 4|[S=60,T=3/4]1 [X=L]2 3|\n";
    in.score = score;
    in.options.message_level = 0;
    in.options.collect_notes = false;
    const CompileResult r = compile(in);
    ASSERT_EQ(r.exit_status, 0) << r.output;
    EXPECT_TRUE(r.music.notes.empty());
    ASSERT_EQ(r.music.changes.size(), 1u);
    EXPECT_EQ(r.music.changes[0].kind, ScoreChange::Kind::time_signature);
    EXPECT_EQ(r.music.changes[0].time, 1920u);
    ASSERT_EQ(r.music.bars.size(), 2u);
    EXPECT_EQ(r.music.bars[0].nominal, 1920u);
    EXPECT_EQ(r.music.bars[1].start, 1920u);
    EXPECT_EQ(r.music.bars[1].length, 1440u);
    EXPECT_EQ(r.music.bars[1].nominal, 1440u);
    EXPECT_EQ(r.music.bars[1].beats, 3);
    EXPECT_EQ(r.music.end, 1920u + 1440u);
}

TEST(CompileApi, LineNumbersPast65535AreTrue) {
    struct Case {
        std::string filler;  // repeated before the faulty line
        uint32_t count;
    };
    const Case cases[] = {{"M1|1 2 3 4|\n", 65540}, {"; a comment\n", 70000}, {"M1|1 2 3 4|\n\n", 40000}};
    for (const Case& c : cases) {
        std::string score;
        for (uint32_t i = 0; i < c.count; ++i) score += c.filler;
        score += "M1|K1 2 3 4|\n";
        // Counted from the text and not taken as count + 1, because the last filler holds two
        // lines.
        const uint32_t lines = static_cast<uint32_t>(std::count(score.begin(), score.end(), '\n'));
        const CompileResult r = compile_text(score);
        // K is followed by four full quarters, so no timing warning joins the error.
        ASSERT_EQ(r.diagnostics.size(), 1u) << c.filler;
        EXPECT_EQ(r.diagnostics[0].line, lines);
        EXPECT_EQ(r.diagnostics[0].text,
                  "SONG.FTM(" + std::to_string(lines) + "): error 6110: 'K' : unknown character (bar 1).");
    }
}

TEST(CompileApi, AVoiceThatEndedBeforeATempoChangeEndsThere) {
    // M2 ends after one bar (1920); M1 changes the tempo after two and
    // plays a third: the piece ends at 5760, not at 1920 more.
    const CompileResult r = compile_text("M1|1 2 3 4|1 2 3 4|[S=60]1 2 3 4|\nM2|1 2 3 4|\n");
    ASSERT_EQ(r.exit_status, 0) << r.output;
    EXPECT_EQ(r.music.end, 5760u);
    const CompileResult longer =
        compile_text("M1|1 2 3 4|[S=60]1 2 3 4|\nM2|1 2 3 4|1 2 3 4|1 2 3 4|0 0 0 0|\n");
    ASSERT_EQ(longer.exit_status, 0) << longer.output;
    // The notes of M2 stop at 3 x 1920 = 5760 and M1 stops at 3840; only the fourth bar, all
    // rests, brings the end to 7680.
    EXPECT_EQ(longer.music.end, 7680u);  // M2's closing rests count
}

TEST(CompileApi, MissingInstrumentsAndMemoryLimitsAreTheProgramsErrors) {
    const CompileResult missing = compile_text("M1|[INS=NOPE]1 2 3 4|\n");
    EXPECT_EQ(missing.exit_status, 1);
    ASSERT_FALSE(missing.diagnostics.empty());
    EXPECT_EQ(missing.diagnostics[0].number, 6100);
    CompileInput in;
    const std::string score = "M1|1 2 3 4|\n";
    in.score = score;
    in.options.memory_limit = 1024;  // not even the first line block
    const CompileResult starved = compile(in);
    EXPECT_EQ(starved.exit_status, 1);
    ASSERT_EQ(starved.diagnostics.size(), 1u);
    EXPECT_EQ(starved.diagnostics[0].number, 6104);
    // A module over the limit: the write error, and no module handed back.
    for (const uint64_t limit : {69u, 68u}) {
        in.options = {};
        in.options.module_limit = limit;
        const CompileResult r = compile(in);
        EXPECT_EQ(r.exit_status, limit == 69 ? 0 : 1) << limit;
        EXPECT_EQ(r.module.has_value(), limit == 69) << limit;
        if (limit == 68) {
            ASSERT_EQ(r.diagnostics.size(), 1u);
            EXPECT_EQ(r.diagnostics[0].text, "SCORE.FTM: error 6102: SCORE.ORK : write file failed.");
        }
    }
}

TEST(CompileApi, PlayHandsTheModuleToThePlayer) {
    CompileInput in;
    const std::string score = "M1|1 2 3 4|\n";
    in.score = score;
    in.options.play = true;
    std::vector<uint8_t> played;
    // The player is called while compile() runs, so the reference to played is still good; the
    // copy is needed to compare the bytes afterwards.
    in.options.player = [&played](const std::vector<uint8_t>& module, std::string&) {
        played = module;
        return true;
    };
    const CompileResult ok = compile(in);
    EXPECT_EQ(ok.exit_status, 0);
    ASSERT_TRUE(ok.module.has_value());
    EXPECT_EQ(played, *ok.module);
    // The same input again with only the player changed, so the failure below can come from
    // nothing else.
    in.options.player = [](const std::vector<uint8_t>&, std::string& why) {
        why = "device busy";
        return false;
    };
    const CompileResult failed = compile(in);
    EXPECT_EQ(failed.exit_status, 1);
    // A player that returns false fails the whole compile: the music was sound, yet no module is
    // handed back.
    EXPECT_FALSE(failed.module.has_value());
    ASSERT_EQ(failed.diagnostics.size(), 1u);
    EXPECT_EQ(failed.diagnostics[0].number, 6119);
    // The player's own reason goes to the console text, beside the numbered record.
    EXPECT_NE(failed.console.find("device busy"), std::string::npos);
}

}  // namespace
}  // namespace melodine::testing
