// Whole scores through the scheduler, byte for byte.
#include <gtest/gtest.h>

#include "support/compile.h"
#include "support/voice_harness.h"

namespace melodine::testing {
namespace {

TEST(Scheduler, RoadOfOneScore) {
    Compilation c;
    ASSERT_EQ(c.run(".TITLE Test\nM1|1 2 3 4|\n"), 0);
    EXPECT_EQ(c.output(), "  [job completed]\n");
    const auto header =
        bytes({'O', 'R', 'K', 'A', 1, 1, 0, 0, 45, 0, 48, 0, 96, 0, 40, 0,   0, 0,   0,   0,   1,   0, 0,
               0,   0,   0,   0,   0, 0, 0, 0, 0,  0, 0,  0, 0,  0, 0,  120, 0, 'T', 'e', 's', 't', 0});
    auto expected = header;
    for (const int b :
         {0x00, 0x90, 60, 64, 48, 60, 0, 0, 62, 64, 48, 62, 0, 0, 64, 64, 48, 64, 0, 0, 65, 64, 48, 65, 0})
        expected.push_back(static_cast<uint8_t>(b));
    EXPECT_EQ(c.module(), with_end(expected));
}

TEST(Scheduler, TiesExtensionsAndVelocityWorkedExample) {
    Compilation c;
    ASSERT_EQ(c.run("M1|[VEL=64.100.10]1. 2/3^3|5-1^0|\n"), 0);
    EXPECT_EQ(c.music(), with_end(bytes({0x00, 0x90, 0x3C, 0x40,  // 0: note-on 60, velocity 64
                                         0x48, 0x3C, 0x00,        // 720: note-off 60
                                         0x00, 0x3E, 0x4A,        // note-on 62, velocity 74
                                         0x18, 0x3E, 0x00,        // 960: note-off 62
                                         0x00, 0x40, 0x54,        // tied note-on 64, velocity 84
                                         0x60, 0x40, 0x00,        // 1920: note-off 64
                                         0x00, 0x43, 0x64,        // held note-on 67, velocity 100
                                         0x60, 0x43, 0x00,        // 2880: held note ends
                                         0x00, 0x3C, 0x64,        // tied note-on 60
                                         0x30, 0x3C, 0x00})));    // 3360: the rest ends the tie
}

TEST(Scheduler, TwoVoicesWorkedExample) {
    Compilation c;
    ASSERT_EQ(c.run("M1|1 2 3 4|\nM2|5---|\n"), 0);
    EXPECT_EQ(c.music(), with_end(bytes({0x00, 0x90, 0x3C, 0x40, 0x00, 0x91, 0x43, 0x40,  // time 0
                                         0x30, 0x90, 0x3C, 0x00, 0x00, 0x3E, 0x40,        // 480
                                         0x30, 0x3E, 0x00, 0x00, 0x40, 0x40,              // 960
                                         0x30, 0x40, 0x00, 0x00, 0x41, 0x40,              // 1440
                                         0x30, 0x41, 0x00, 0x00, 0x91, 0x43, 0x00})));    // 1920
}

TEST(Scheduler, NoteOffsAtOneMomentComeFirstInVoiceOrder) {
    Compilation c;
    ASSERT_EQ(c.run("M3|1 1 1 1|\nM1|2 2 2 2|\nM2|3 3 3 3|\n"), 0);
    // Channels follow the voices: voice 1 on 0, voice 2 on 1, voice 3 on 2.
    const auto m = c.music();
    const std::vector<uint8_t> at_480(m.begin() + 12, m.begin() + 12 + 21);
    EXPECT_EQ(at_480, bytes({0x30, 0x90, 62,   0,  0x00, 0x91, 64,   0,  0x00, 0x92, 60,
                             0,    0x00, 0x90, 62, 64,   0x00, 0x91, 64, 64,   0x00}));
}

TEST(Scheduler, ScoreWithoutMusicHasOnlyTheEnd) {
    Compilation c;
    ASSERT_EQ(c.run(".TITLE Quiet\n", {"/M1"}), 0);
    EXPECT_EQ(c.music(), with_end({}));
    EXPECT_NE(c.output().find("  [processing music score]\n"), std::string::npos);
}

TEST(Scheduler, LineEndInsideAGroupAndInterleavedLines) {
    Compilation c;
    ASSERT_EQ(c.run("M1|1 23\nM2|0000|\n.TITLE ignored\nM1|/4/|\n", {"/M0"}), 0);
    // The notes 2 and 3 last 240 each; the later header line is never run.
    const auto m = c.module();
    EXPECT_EQ(m[14] | m[15] << 8, 0);
    EXPECT_EQ(c.output(), "SONG.FTM(4) : warning 6107: wrong timing value (bar 1).\n  [job completed]\n");
}

// Voices whose times pass a multiple of 2^32, the event clock with them.
// Ticks are time x 96 / 960: a quarter is 48 of them.
TEST(Scheduler, TimesPast32BitsKeepTheirOrder) {
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        uint64_t start;
        std::vector<Event> events;
    };
    const Case cases[] = {
        // Voice 1's first quarter takes it to 2^32 + 184: voice 2, still at
        // the start, comes next. Then both are at 2^32 + 184, and the two
        // notes end together before voice 1 goes on.
        {"a quarter across 2^32",
         {"M1|1 2|", "M2|3|"},
         4294967000u,
         {{0, {0x90, 60, 64}},
          {0, {0x91, 64, 64}},
          {48, {0x90, 60, 0}},
          {48, {0x91, 64, 0}},
          {48, {0x90, 62, 64}},
          {96, {0x90, 62, 0}}}},
        // At 2^32 - 1 every bit of the low half is set, as in the mark of
        // a voice that has ended. Voice 1 ends there; voice 2 plays on: an
        // eighth, 24 ticks from tick 429,496,729 to 429,496,753.
        {"a voice ending at 2^32 - 1",
         {"M1||", "M2|2/"},
         4294967295u,
         {{0, {0x91, 62, 64}}, {24, {0x91, 62, 0}}}},
    };
    for (const Case& c : cases) {
        Harness h(c.lines);
        h.voice(1).time = h.voice(2).time = c.start;
        h.job().events.last_event_time = c.start;
        h.job().events.last_event_tick = tick_of(c.start, 96, 120);
        EXPECT_EQ(h.interpret(), c.events) << c.what;
    }
}

TEST(Scheduler, DiagnosticsAfterTheMusicCarryNoBar) {
    Compilation c;
    std::filesystem::create_directories(c.dir.file("song.ork"));
    EXPECT_EQ(c.run("M1|1 2 3 4|\n"), 1);
    EXPECT_EQ(c.output(), "SONG.FTM: error 6103: SONG.ORK : create file failed.\n  [job completed]\n");
}

}  // namespace
}  // namespace melodine::testing
