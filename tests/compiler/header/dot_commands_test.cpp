// The header lines: every dot command, its range and its messages.
#include <gtest/gtest.h>

#include "compiler/header/dot_commands.h"
#include "support/voice_harness.h"

namespace melodine::testing {
namespace {

// Runs header lines through run_dot_commands and compares the resulting settings, module header
// and messages. The helper run loads the lines into a fresh Harness, sets the message level before
// the commands run and condenses the outcome into one Result. A rejected parameter leaves the
// earlier value standing, so some cases give a good value first and a bad one after it.
struct Result {
    int tempo, tick, tpq, key;
    bool line5;
    std::string messages;
};

Result run(const std::vector<std::string>& lines, int level = 0) {
    Harness h(lines);
    h.job().report.message_level = static_cast<int16_t>(level);
    const ScoreHeader j = run_dot_commands(h.job().lines, h.job().report);
    // Tempo and tick rate are kept twice, in the module header and in the settings, and both
    // copies must agree even when a value was rejected.
    EXPECT_EQ(j.module.tempo, j.settings.tempo);
    EXPECT_EQ(j.module.ticks_per_second, j.settings.tick_rate);
    return {j.settings.tempo,      j.settings.tick_rate, j.module.ticks_per_quarter,
            j.settings.key_offset, j.settings.line5,     h.output()};
}

TEST(DotCommands, TempoTickKeyAndLine5) {
    struct Case {
        std::vector<std::string> lines;
        int tempo, tick, tpq, key;
        bool line5;
        std::string messages;
    };
    // Ticks per quarter are tick rate x 60 / tempo with the fraction dropped: 96 x 60 / 100 = 57.6
    // gives 57. Key letters count semitones from A = 0 and a leading accidental is added
    // afterwards, so C is 3, #F is 8 + 1 = 9 and @A is -1; in F# the sign after the letter has no
    // effect. The first voice line ends the header, so the .TEMPO 90 after M1|1 is not run.
    const Case cases[] = {
        {{".tempo 100"}, 100, 96, 57, 3, false, ""},
        {{".TEMPO100"}, 120, 96, 48, 3, false, "SONG.FTM(1) : warning 6101: \".TEMPO100\" : unknown.\n"},
        {{".TEMPO"}, 120, 96, 48, 3, false, "SONG.FTM(1): error 6107: TEMPO : parameter missing.\n"},
        {{".TEMPO 44"}, 120, 96, 48, 3, false, "SONG.FTM(1) : warning 6103: invalid tempo.\n"},
        {{".TEMPO abc"}, 120, 96, 48, 3, false, "SONG.FTM(1) : warning 6103: invalid tempo.\n"},
        {{".TEMPO 90", ".TEMPO 241"}, 90, 96, 64, 3, false, "SONG.FTM(2) : warning 6103: invalid tempo.\n"},
        {{".TEMPO 240"}, 240, 96, 24, 3, false, ""},
        {{".TEMPO 100.7"}, 100, 96, 57, 3, false, ""},
        {{".TICK 19"}, 120, 96, 48, 3, false, "SONG.FTM(1) : warning 6104: invalid tick.\n"},
        {{".TICK 128"}, 120, 128, 64, 3, false, ""},
        {{".TICK 20", ".TEMPO 240"}, 240, 20, 5, 3, false, ""},
        {{".TEMPO 45", ".TICK 128"}, 45, 128, 170, 3, false, ""},
        {{".KEY #F"}, 120, 96, 48, 9, false, ""},
        {{".KEY @B"}, 120, 96, 48, 1, false, ""},
        {{".KEY @A"}, 120, 96, 48, -1, false, ""},
        {{".KEY g"}, 120, 96, 48, 10, false, ""},
        {{".KEY F#"}, 120, 96, 48, 8, false, ""},
        {{".KEY D", ".KEY ABC"}, 120, 96, 48, 5, false, "SONG.FTM(2) : warning 6102: invalid key.\n"},
        {{".KEY H"}, 120, 96, 48, 3, false, "SONG.FTM(1) : warning 6102: invalid key.\n"},
        {{".LINE5"}, 120, 96, 48, 3, true, ""},
        {{".LINE5 x"}, 120, 96, 48, 3, true, ""},
        {{"Allegro"}, 120, 96, 48, 3, false, "SONG.FTM(1): error 6106: unknown score line.\n"},
        {{".TEMPO 60", "M1|1", ".TEMPO 90"}, 60, 96, 96, 3, false, ""},
    };
    for (const Case& c : cases) {
        const Result r = run(c.lines);
        EXPECT_EQ(r.tempo, c.tempo) << c.lines[0];
        EXPECT_EQ(r.tick, c.tick) << c.lines[0];
        EXPECT_EQ(r.tpq, c.tpq) << c.lines[0];
        EXPECT_EQ(r.key, c.key) << c.lines[0];
        EXPECT_EQ(r.line5, c.line5) << c.lines[0];
        EXPECT_EQ(r.messages, c.messages) << c.lines[0];
    }
}

TEST(DotCommands, KeyDisplayAtLevelTwo) {
    // The key is displayed before it is checked, so ABC appears ahead of its warning; the
    // accidental of #F is not displayed.
    const Result r = run({".KEY #F", ".KEY ABC"}, 2);
    EXPECT_EQ(r.messages,
              "\n  [processing dot command]\nKey = F\nKey = ABC\nSONG.FTM(2) : warning 6102: invalid key.\n");
}

TEST(DotCommands, TmbpathIsTakenAsWritten) {
    Harness h({".TMBPATH C:\\Sound Files\\tmb"});
    EXPECT_EQ(run_dot_commands(h.job().lines, h.job().report).instrument_directory, "C:\\Sound Files\\tmb");
}

TEST(DotCommands, ScoreWithoutVoicesRunsEveryHeaderLine) {
    const Result r = run({".TEMPO 60", ".TICK 30", ".KEY D"});
    EXPECT_EQ(r.tempo, 60);
    EXPECT_EQ(r.tick, 30);
    EXPECT_EQ(r.key, 5);
}

}  // namespace
}  // namespace melodine::testing
