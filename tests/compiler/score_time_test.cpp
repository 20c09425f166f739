// The core's places, bars as written and clock. Every expected value is
// worked out from the score by hand: a quarter is 480 units; at the
// default tick rate 96 and tempo 120 a unit is 96 / (120 x 8) = 1/10 tick;
// a tick lasts 12428 / 1193180 s (the timer's divisor for 96 ticks a
// second over its input clock).
#include "compiler/score_time.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>

#include "compiler/compile.h"
#include "modules/module_reader.h"
#include "support/file_text.h"
#include "support/gm_set_examples.h"

namespace melodine::testing {
namespace {

namespace fs = std::filesystem;

CompileResult compile_text(const std::string& score) {
    CompileInput in;
    in.score = score;
    in.name = "song";
    in.options.message_level = 0;
    return compile(in);
}

double seconds_of_ticks(uint64_t ticks) { return static_cast<double>(ticks) * 12428.0 / 1193180.0; }

// --- places -----------------------------------------------------------

TEST(ScorePlaces, ColumnsCountCharactersOfValidUtf8) {
    // "M1|1 " then u-umlaut (2 bytes, offset 5), " K|".
    const ScorePlaces p("x\nM1|1 \xC3\xBC K|\n");
    EXPECT_TRUE(p.utf8());
    // Compiler line 2 (the first is "x"): byte column 7 is the umlaut's second byte.
    EXPECT_EQ(p.file_place(2, 6), (FilePlace{2, 6, 7}));
    EXPECT_EQ(p.file_place(2, 7), (FilePlace{2, 6, 7}));
    EXPECT_EQ(p.file_place(2, 9), (FilePlace{2, 8, 10}));
    EXPECT_EQ(p.file_place(2, 0), (FilePlace{2, 0, 2}));
    EXPECT_EQ(p.place_of_offset(8), (FilePlace{2, 6, 7}));
    EXPECT_EQ(p.offset_of(2, 8), 10u);
    EXPECT_EQ(p.offset_of(2, 99), 12u);  // the line's end
    EXPECT_EQ(p.compiler_place(10), (CompilerPlace{2, 9}));
    EXPECT_EQ(p.character_bytes(7), 2u);
}

TEST(ScorePlaces, AnInvalidScoreCountsBytes) {
    const ScorePlaces p("M1|1 \xFC\xFC K|\n");  // Latin-1: two characters of one byte
    EXPECT_FALSE(p.utf8());
    EXPECT_EQ(p.file_place(1, 8), (FilePlace{1, 8, 7}));
    EXPECT_EQ(p.character_bytes(5), 1u);
}

TEST(ScorePlaces, ACutLineGoesOnInTheFilesColumns) {
    // 3 + 2 x 78 = 159 bytes fill the first read; the 79th umlaut starts
    // the second, at character column 3 + 78 + 1 = 82.
    std::string line = "M1|";
    for (int i = 0; i < 80; ++i) line += "\xC3\xBC";
    const ScorePlaces whole(line + "|\n");
    EXPECT_EQ(whole.file_place(2, 1), (FilePlace{1, 82, 159}));
    // One byte more before them: the read ends inside the 78th umlaut,
    // whose lead (byte 158, column 4 + 78 = 82) stands in the read before.
    const ScorePlaces split("M1|a" + line.substr(3) + "|\n");
    EXPECT_EQ(split.file_place(2, 1), (FilePlace{1, 82, 158}));
    EXPECT_EQ(split.file_place(2, 2), (FilePlace{1, 83, 160}));
}

TEST(ScorePlaces, ACarriageReturnAndLineFeedEndOneLine) {
    const ScorePlaces p("ab\r\ncd");
    EXPECT_EQ(p.place_of_offset(4), (FilePlace{2, 1, 4}));
    EXPECT_EQ(p.file_line_end(1), 2u);
    EXPECT_EQ(p.file_place(2, 2), (FilePlace{2, 2, 5}));
}

// A character of several bytes in the music: one diagnostic, naming it.
TEST(ScorePlaces, OneDiagnosticACharacter) {
    const CompileResult r = compile_text("M1|\xF0\x9F\x8E\xB5 1 2 3 4|\n");
    ASSERT_EQ(r.diagnostics.size(), 1u);
    const Diagnostic& d = r.diagnostics[0];
    EXPECT_EQ(d.number, 6110);
    EXPECT_EQ(d.place, (FilePlace{1, 4, 3}));
    EXPECT_EQ(d.message, "'\xF0\x9F\x8E\xB5' : unknown character (bar 1)");
    EXPECT_EQ(message_in_voice(d), "'\xF0\x9F\x8E\xB5' : unknown character (bar 1 of M1)");
    // The command line's own text keeps every byte's message.
    EXPECT_NE(r.output.find("'\xF0' : unknown character"), std::string::npos);
    EXPECT_NE(r.output.find("'\xB5' : unknown character"), std::string::npos);
}

// --- bars as written --------------------------------------------------

struct BarsCase {
    const char* name;
    std::string score;
    std::vector<ScoreBar> bars;  // M1's: number, start, length, nominal, signature, unchecked, '|' column
};

ScoreBar bar(int number, uint64_t start, uint32_t length, uint32_t nominal, uint8_t beats, uint8_t unit,
             bool unchecked, uint32_t column) {
    ScoreBar b;
    b.number = number;
    b.start = start;
    b.length = length;
    b.nominal = nominal;
    b.beats = beats;
    b.beat_unit = unit;
    b.unchecked = unchecked;
    b.line = 1;
    b.column = column;
    return b;
}

class Bars : public ::testing::TestWithParam<BarsCase> {};

TEST_P(Bars, StandAsWritten) {
    const CompileResult r = compile_text(GetParam().score);
    const std::vector<ScoreBar>& want = GetParam().bars;
    ASSERT_EQ(r.music.bars.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        const ScoreBar& b = r.music.bars[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(b.voice, 0);
        EXPECT_EQ(b.number, want[i].number);
        EXPECT_EQ(b.start, want[i].start);
        EXPECT_EQ(b.length, want[i].length);
        EXPECT_EQ(b.nominal, want[i].nominal);
        EXPECT_EQ(b.beats, want[i].beats);
        EXPECT_EQ(b.beat_unit, want[i].beat_unit);
        EXPECT_EQ(b.unchecked, want[i].unchecked);
        EXPECT_TRUE(b.closed);
        EXPECT_EQ(b.line, want[i].line);
        EXPECT_EQ(b.column, want[i].column);
    }
    EXPECT_EQ(r.music.grid.size(), want.size());
}

INSTANTIATE_TEST_SUITE_P(
    Scores, Bars,
    ::testing::Values(
        // M1|%1|2---|3---|4---|: the '|' at columns 6, 11, 16, 21.
        BarsCase{"PickupWithPercent",
                 "M1|%1|2---|3---|4---|\n",
                 {bar(1, 0, 480, 1920, 4, 4, true, 6), bar(2, 480, 1920, 1920, 4, 4, false, 11),
                  bar(3, 2400, 1920, 1920, 4, 4, false, 16), bar(4, 4320, 1920, 1920, 4, 4, false, 21)}},
        BarsCase{"PickupWithoutPercent",
                 "M1|1|2---|\n",
                 {bar(1, 0, 480, 1920, 4, 4, false, 5), bar(2, 480, 1920, 1920, 4, 4, false, 10)}},
        // M1|1 2 3 4|5 6 7|1---|: '|' at 11, 17, 22.
        BarsCase{"ShortMiddleBar",
                 "M1|1 2 3 4|5 6 7|1---|\n",
                 {bar(1, 0, 1920, 1920, 4, 4, false, 11), bar(2, 1920, 1440, 1920, 4, 4, false, 17),
                  bar(3, 3360, 1920, 1920, 4, 4, false, 22)}},
        // An eighth before six: '|' at 14 and 27; 6/8 asks for 1440.
        BarsCase{"SixEightPickup",
                 "M1|[T=6/8]%1/|1/2/3/4/5/6/|\n",
                 {bar(1, 0, 240, 1440, 6, 8, true, 14), bar(2, 240, 1440, 1440, 6, 8, false, 27)}},
        // The switch after the first bar line belongs to the second bar.
        BarsCase{"TimeSignatureMidPiece",
                 "M1|1 2 3 4|[T=3/4]1 2 3|1 2 3|\n",
                 {bar(1, 0, 1920, 1920, 4, 4, false, 11), bar(2, 1920, 1440, 1440, 3, 4, false, 24),
                  bar(3, 3360, 1440, 1440, 3, 4, false, 30)}}),
    [](const ::testing::TestParamInfo<BarsCase>& i) { return std::string(i.param.name); });

TEST(Bars, AVoicesLastBarWithoutABarLineAndTheGridAfterM1) {
    // M1 ends 720 units into its second bar, without a bar line; M2 plays four.
    const CompileResult r = compile_text("M1|1 2 3 4|1 2/\nM2|1---|1---|1---|1---|\n");
    std::vector<const ScoreBar*> m1;
    for (const ScoreBar& b : r.music.bars)
        if (b.voice == 0) m1.push_back(&b);
    ASSERT_EQ(m1.size(), 2u);
    EXPECT_FALSE(m1[1]->closed);
    EXPECT_EQ(m1[1]->start, 1920u);
    EXPECT_EQ(m1[1]->length, 720u);
    // The grid: M1's two bars, the last taken whole, then bars 3 and 4.
    ASSERT_EQ(r.music.grid.size(), 4u);
    EXPECT_EQ(r.music.grid[1].length, 1920u);
    EXPECT_EQ(r.music.grid[2].number, 3);
    EXPECT_EQ(r.music.grid[2].start, 3840u);
    EXPECT_EQ(r.music.grid[3].start, 5760u);
    EXPECT_EQ(grid_bar(r.music, 4), &r.music.grid[3]);
    EXPECT_EQ(voice_bar(r.music, 1, 3)->start, 3840u);
}

// --- the clock -------------------------------------------------------

struct StartCase {
    const char* name;
    std::string score;
    int bar;
    uint64_t units;  // where the bar starts
    uint64_t tick;   // the module's tick there
};

class BarStarts : public ::testing::TestWithParam<StartCase> {};

TEST_P(BarStarts, FallOnTheModulesTick) {
    const StartCase& c = GetParam();
    const CompileResult r = compile_text(c.score);
    const ScoreBar* b = grid_bar(r.music, c.bar);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->start, c.units);
    const ScoreClock clock(r.music);
    EXPECT_EQ(clock.tick(b->start), c.tick);
    EXPECT_DOUBLE_EQ(clock.seconds(b->start), seconds_of_ticks(c.tick));
    EXPECT_EQ(clock.units_at_tick(c.tick), c.units);
    const std::optional<BarBeat> at = bar_beat(r.music, b->start);
    ASSERT_TRUE(at);
    EXPECT_EQ(at->bar, c.bar);
    EXPECT_DOUBLE_EQ(at->beat, 1.0);
}

INSTANTIATE_TEST_SUITE_P(
    Scores, BarStarts,
    ::testing::Values(StartCase{"PercentPickupBar2", "M1|%1|2---|3---|4---|\n", 2, 480, 48},
                      StartCase{"PercentPickupBar4", "M1|%1|2---|3---|4---|\n", 4, 4320, 432},
                      StartCase{"PickupBar2", "M1|1|2---|3---|\n", 2, 480, 48},
                      StartCase{"ShortMiddleBar3", "M1|1 2 3 4|5 6 7|1---|\n", 3, 3360, 336},
                      StartCase{"SixEightBar3", "M1|[T=6/8]%1/|1/2/3/4/5/6/|1.2.|\n", 3, 1680, 168},
                      StartCase{"ThreeFourBar3", "M1|1 2 3 4|[T=3/4]1 2 3|1 2 3|\n", 3, 3360, 336},
                      // 1920 units at 120 are 192 ticks; 1920 more at 60: 1920 x 96 / 480 = 384.
                      StartCase{"TempoSwitchBar3", "M1|1 2 3 4|[S=60]1 2 3 4|1 2 3 4|\n", 3, 3840, 576}),
    [](const ::testing::TestParamInfo<StartCase>& i) { return std::string(i.param.name); });

TEST(ScoreClock, EachTempoCountRoundsDown) {
    // At 70, 480 units are 480 x 96 / 560 = 82.3 ticks: 82. At 100 the
    // count starts again: 480 units are 57.6, so 960 units sound at 139.
    const CompileResult r = compile_text(".TEMPO 70\nM1|1[S=100]2 3 4|\n");
    const ScoreClock clock(r.music);
    EXPECT_EQ(clock.tick(480), 82u);
    EXPECT_EQ(clock.tick(960), 139u);
    EXPECT_EQ(clock.tempo_at(479), 70);
    EXPECT_EQ(clock.tempo_at(480), 100);
    // 139 ticks: 57 after the switch, first reached at 57 x 800 / 96 = 475 units.
    EXPECT_EQ(clock.units_at_tick(139), 955u);
    EXPECT_EQ(clock.tick_at_seconds(seconds_of_ticks(139)), 139u);
}

TEST(ScoreClock, APickupsBeatsAreTheLastOfItsBar) {
    const CompileResult r = compile_text("M1|%1|2---|\n");
    EXPECT_DOUBLE_EQ(bar_beat(r.music, 0)->beat, 4.0);
    EXPECT_EQ(bar_beat(r.music, 1200)->bar, 2);
    EXPECT_DOUBLE_EQ(bar_beat(r.music, 1200)->beat, 2.5);
    const CompileResult six = compile_text("M1|[T=6/8]%1/|1/2/3/4/5/6/|\n");
    EXPECT_DOUBLE_EQ(bar_beat(six.music, 0)->beat, 6.0);
    EXPECT_DOUBLE_EQ(bar_beat(six.music, 720)->beat, 3.0);
}

// Every note-on of every example's module sounds at the clock's tick.
TEST(ScoreClock, TheModuleSoundsEveryNoteAtTheClocksTick) {
    const fs::path examples = fs::path(MELODINE_SOURCE_DIR) / "examples";
    int checked = 0;
    std::vector<fs::path> scores;
    for (const auto& e : fs::directory_iterator(examples))
        if (e.path().extension() == ".ftm" && !uses_gm_set(e.path())) scores.push_back(e.path());
    for (const fs::path& path : scores) {
        const std::string text = file_text(path);
        for (const std::string& score : {text, std::string(".TEMPO 71\n.TICK 70\n") + text}) {
            CompileInput input;
            input.score = score;
            input.name = path.filename().string();
            input.options.message_level = 0;
            input.options.current_directory = examples.string();
            input.instruments = [&](const std::string& p) -> std::optional<std::vector<uint8_t>> {
                const std::string base = p.substr(p.find_last_of('/') + 1);
                for (const auto& f : fs::recursive_directory_iterator(examples)) {
                    std::string name = f.path().filename().string();
                    for (char& ch : name)
                        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
                    if (name != base) continue;
                    return file_bytes(f.path());
                }
                return std::nullopt;
            };
            const CompileResult r = compile(input);
            if (!r.module) continue;
            fm::OrkModule module;
            std::string error;
            ASSERT_TRUE(fm::parse_module(*r.module, module, error)) << error;
            fm::EventReader reader(module.music.data(), module.music.size());
            const ScoreClock clock(r.music);
            std::size_t note = 0;
            fm::Event e;
            while (reader.next(e) == fm::EventReader::Result::event) {
                if (e.kind != fm::Event::Kind::note_on || e.data2 == 0) continue;
                ASSERT_LT(note, r.music.notes.size()) << path;
                EXPECT_EQ(e.tick, clock.tick(r.music.notes[note].start)) << path << " note " << note;
                ++note;
                ++checked;
            }
            EXPECT_EQ(note, r.music.notes.size()) << path;
        }
    }
    EXPECT_GT(checked, 0);
}

}  // namespace
}  // namespace melodine::testing
