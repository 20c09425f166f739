// Control switches in brackets.
#include <gtest/gtest.h>

#include "support/voice_harness.h"

namespace melodine::testing {
namespace {

// Puts bracketed switch groups into voice lines, interprets them and checks what they leave
// behind: diagnostics, the state of one voice, settings shared by the voices, or controller
// events. Each case gets a fresh Harness, so the defaults hold again: octave 3, velocity 64, step
// 5, bar length 1920, tempo 120, key offset 3. A new tempo or metre also reaches the other voices,
// so those tests depend on how far each voice has played by that moment.
TEST(Switches, DiagnosticsAndQuietCases) {
    // A switch without a parameter is reported as such even if its name is no switch, as with [3].
    // Empty entries, as in [] and [,,], are passed over. Time signature, tempo and key act on the
    // whole score and are refused outside voice 1. Tempo 49 is refused here, although .TEMPO takes
    // values down to 45.
    const std::pair<std::string, std::string> cases[] = {
        {"M1|[H]", "SONG.FTM(1): error 6107: H : parameter missing (bar 1).\n"},
        {"M1|[3]", "SONG.FTM(1): error 6107: 3 : parameter missing (bar 1).\n"},
        {"M1|[S=]", "SONG.FTM(1): error 6107: S : parameter missing (bar 1).\n"},
        {"M1|[VEL]", "SONG.FTM(1): error 6107: VEL : parameter missing (bar 1).\n"},
        {"M1|[FOO=1]", "SONG.FTM(1): error 6116: FOO : unknown control switch (bar 1).\n"},
        {"M1|[P=1,V=2,R=3]", ""},
        {"M1|[]", ""},
        {"M1|[,,]", ""},
        {"M1|[VEL=0]", "SONG.FTM(1) : warning 6110: 0 : invalid velocity (bar 1).\n"},
        {"M1|[VEL=100.200]", "SONG.FTM(1) : warning 6110: 200 : invalid velocity (bar 1).\n"},
        {"M1|[T=5/4]", "SONG.FTM(1): error 6114: invalid time signature (bar 1).\n"},
        {"M1|[T=17/4]", "SONG.FTM(1): error 6114: invalid time signature (bar 1).\n"},
        {"M1|[T=16/0]", "SONG.FTM(1): error 6114: invalid time signature (bar 1).\n"},
        {"M2|[T=3/4]", "SONG.FTM(1): error 6115: time signature : not in M1 (bar 1).\n"},
        {"M3|[S=120]", "SONG.FTM(1): error 6115: tempo : not in M1 (bar 1).\n"},
        {"M2|[1=D]", "SONG.FTM(1): error 6115: key signature : not in M1 (bar 1).\n"},
        {"M1|[S=49]", "SONG.FTM(1) : warning 6103: invalid tempo (bar 1).\n"},
        {"M1|[S=241]", "SONG.FTM(1) : warning 6103: invalid tempo (bar 1).\n"},
        {"M1|[1=H]", "SONG.FTM(1) : warning 6102: invalid key (bar 1).\n"},
        {"M1|[MODE=X]", "SONG.FTM(1): error 6120: X : invalid mode (bar 1).\n"},
        {"M1|[O=0]", "SONG.FTM(1) : warning 6111: 0 : invalid marker (bar 1).\n"},
        {"M1|[O=256]", "SONG.FTM(1) : warning 6111: 256 : invalid marker (bar 1).\n"},
        {"M1|[X=Q]", "SONG.FTM(1) : warning 6114: Q : invalid side (bar 1).\n"},
        {"M1|[S=90,FOO=1,VEL=50]", "SONG.FTM(1): error 6116: FOO : unknown control switch (bar 1).\n"},
    };
    for (const auto& [line, messages] : cases) {
        Harness h({line});
        h.interpret();
        EXPECT_EQ(h.output(), messages) << line;
        EXPECT_TRUE(h.events().empty()) << line;
    }
}

TEST(Switches, GroupRunningIntoTheNextLineMissesItsBracket) {
    Harness h({"M1|[VEL=100", "M1|]"});
    h.interpret();
    EXPECT_EQ(h.output(),
              "SONG.FTM(2): error 6113: ']' : missing (bar 1).\n"
              "SONG.FTM(2): error 6110: ']' : unknown character (bar 1).\n");
}

TEST(Switches, VoiceSettings) {
    struct Case {
        std::string line;
        int octave, velocity, target, step;
    };
    // VEL takes start, target and step. Without a usable target the target equals the start, so
    // there is no ramp; a step of 50 or an empty one leaves the step at 5. Octave letters count
    // from A = 0, so C gives 2 and G gives 6.
    const Case cases[] = {
        {"M1|[C]", 2, 64, 64, 5},
        {"M1|[G]", 6, 64, 64, 5},
        {"M1|[VEL=100.40.10]", 3, 100, 40, 10},
        {"M1|[VEL=100.40.50]", 3, 100, 40, 5},
        {"M1|[VEL=100.40.]", 3, 100, 40, 5},
        {"M1|[VEL=100.200]", 3, 100, 100, 5},
        {"M1|[VEL=80,A]", 0, 80, 80, 5},
        {"M1|[VEL=100.40.10,P=1,R=2,V=3,A]", 0, 100, 40, 10},  // longer than 16 bytes
    };
    for (const Case& c : cases) {
        Harness h({c.line});
        h.interpret();
        const VoiceState& v = h.voice(1);
        EXPECT_EQ(v.octave, c.octave) << c.line;
        EXPECT_EQ(v.velocity, c.velocity) << c.line;
        EXPECT_EQ(v.target_velocity, c.target) << c.line;
        EXPECT_EQ(v.velocity_step, c.step) << c.line;
    }
}

TEST(Switches, GlobalSettings) {
    struct Case {
        std::string line;
        bool line5;
        int bar_length, tempo, key;
        char key_letter;
    };
    // Bar length is 1920 units times the fraction: 6/8 gives 1440 and 9/8 gives 2160. For the key,
    // the part after > sets the offset, D being 5; in line5 mode the letter before > becomes the
    // key letter, and a single letter sets both, as G does with offset 10. A switch ahead of an
    // unknown one keeps its effect, as S=90 does before FOO.
    const Case cases[] = {
        {"M1|[T=6/8]", false, 1440, 120, 3, 'C'},
        {"M1|[T=9/8]", false, 2160, 120, 3, 'C'},
        {"M1|[T=3/4,S=90]", false, 1440, 90, 3, 'C'},
        {"M1|[S=240]", false, 1920, 240, 3, 'C'},
        {"M1|[S=90,FOO=1,VEL=50]", false, 1920, 90, 3, 'C'},
        {"M1|[1=#F]", false, 1920, 120, 9, 'C'},
        {"M1|[1=C>D]", false, 1920, 120, 5, 'C'},
        {"M1|[1=G]", true, 1920, 120, 10, 'G'},
        {"M1|[1=C>D]", true, 1920, 120, 5, 'C'},
        {"M1|[1=GA>H]", true, 1920, 120, 3, 'A'},
    };
    for (const Case& c : cases) {
        Harness h({c.line});
        h.job().music.settings.line5 = c.line5;
        h.interpret();
        EXPECT_EQ(h.job().music.settings.bar_length, c.bar_length) << c.line;
        EXPECT_EQ(h.job().music.settings.tempo, c.tempo) << c.line;
        EXPECT_EQ(h.job().music.settings.key_offset, c.key) << c.line;
        EXPECT_EQ(h.job().music.settings.line5_key_letter, c.key_letter) << c.line;
    }
}

TEST(Switches, ControllerEvents) {
    // X sends two values on controller 106, one for each side: the first is 96 for B and L but 64
    // for R, the second 32 for B and R but 0 for L. For O, a quoted character stands for its code,
    // 'A' being 65, and what follows the closing quote is ignored.
    const std::pair<std::string, std::vector<Event>> cases[] = {
        {"M1|[MODE=P]", {{0, {0xB0, 103, 1}}}},
        {"M1|[MODE=MELODY]", {{0, {0xB0, 103, 0}}}},
        {"M1|[O='A']", {{0, {0xB0, 102, 65}}}},
        {"M1|[O='A'xyz]", {{0, {0xB0, 102, 65}}}},
        {"M1|[O=7]", {{0, {0xB0, 102, 7}}}},
        {"M1|[O=255]", {{0, {0xB0, 102, 255}}}},
        {"M1|[X=B]", {{0, {0xB0, 106, 96}}, {0, {0xB0, 106, 32}}}},
        {"M1|[X=L]", {{0, {0xB0, 106, 96}}, {0, {0xB0, 106, 0}}}},
        {"M1|[X=R]", {{0, {0xB0, 106, 64}}, {0, {0xB0, 106, 32}}}},
    };
    for (const auto& [line, events] : cases) {
        Harness h({line});
        EXPECT_EQ(h.interpret(), events) << line;
        EXPECT_EQ(h.output(), "") << line;
    }
}

TEST(Switches, TimeSignatureChecksTheOtherVoicesBars) {
    // Voice 2 is inside its bar when voice 1 changes the metre at 480 and
    // keeps its check; voice 3 has switched its check off and loses it.
    Harness h({"M1|1 [T=3/4]2 3|", "M2|1 2 3|", "M3|%0 0 0 0|"});
    h.interpret();
    EXPECT_EQ(h.output(), "SONG.FTM(2) : warning 6107: wrong timing value (bar 1).\n");
}

TEST(Switches, TempoChangeEndsOtherVoicesSoundingNotes) {
    // The dotted quarter of voice 2 would last 720 units, to tick 72, but the change at 480 units
    // ends it at tick 48.
    Harness h({"M1|1 [S=60]2 3 4|", "M2|1. 0/0 0|"});
    EXPECT_EQ(h.interpret(), (std::vector<Event>{{0, {0x90, 60, 64}},
                                                 {0, {0x91, 60, 64}},
                                                 {48, {0x90, 60, 0}},
                                                 {48, {0x91, 60, 0}},  // at the change, old tempo
                                                 {48, {0x90, 62, 64}},
                                                 {144, {0x90, 62, 0}},  // 480 units at 60 bpm: 96 ticks
                                                 {144, {0x90, 64, 64}},
                                                 {240, {0x90, 64, 0}},
                                                 {240, {0x90, 65, 64}},
                                                 {336, {0x90, 65, 0}}}));
    // The line of voice 2 adds up to 720 + 240 + 480 + 480 = 1920 units; without the 480 played
    // before the change, 1440 remain.
    EXPECT_EQ(h.voice(2).time, 1440u);  // counted from the change
}

TEST(Switches, TimeBeforeATempoChangeIsNotLost) {
    // Each stretch is converted at its own tempo: in the third case 480 units at 120 are 48 ticks
    // and 480 at 60 are 96, together 144.
    const std::pair<std::string, uint32_t> cases[] = {
        {"M1|0 [S=60]1 2 3|", 48},          // a rest, then the first event
        {"M1|1-[S=60]2 3|", 96},            // a held note ends at the change
        {"M1|0 [S=60]0 [S=120]1 2|", 144},  // two changes add up
        {"M1|[S=60]1 2 3 4|", 0},
    };
    for (const auto& [line, tick] : cases) {
        Harness h({line});
        const auto events = h.interpret();
        ASSERT_GE(events.size(), 2u) << line;
        // The held note starts at tick 0, so its note-off, the second event, is the one that falls
        // at the change.
        const Event& first_after = line.find("1-") != std::string::npos ? events[1] : events[0];
        EXPECT_EQ(first_after.tick, tick) << line;
    }
}

TEST(Switches, TempoAndKeyDisplaysAtLevelTwo) {
    Harness h({"M1|1 2 [S=96,1=#F]3 4|"}, 2);
    h.interpret();
    EXPECT_EQ(h.output(),
              "  [allocating midi channel]\nVoice 01 allocated to channel 01\n"
              "  [processing music score]\nTempo = 96 (line 1 - bar 1)\nKey = F (line 1 - bar 1)\n");
}

TEST(Switches, GroupsThatDoNotClose) {
    // A line end, a [ or a | stops an open group, and the stopping character is used up: the C
    // after the second [ is read as plain text, and the | leaves no empty bar behind. A group
    // holds up to 159 characters, P= and 157 X; with one more, reading stops ahead of the ], which
    // then counts as an unknown character.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"M1|[VEL=50", "M1|1 2 3 4|"}, "SONG.FTM(2): error 6113: ']' : missing (bar 1).\n"},
        {{"M1|[VEL=50[C]1 2 3 4|"},
         "SONG.FTM(1): error 6113: ']' : missing (bar 1).\n"
         "SONG.FTM(1): error 6110: 'C' : unknown character (bar 1).\n"
         "SONG.FTM(1): error 6110: ']' : unknown character (bar 1).\n"},
        {{"M1|[VEL=50|1 2 3 4|"}, "SONG.FTM(1): error 6113: ']' : missing (bar 1).\n"},
        {{"M1|1 2 3 4|[VEL=50"}, "SONG.FTM(1): error 6113: ']' : missing (bar 2).\n"},
        {{"M1|[P=" + std::string(157, 'X') + "]1 2 3 4|"}, ""},
        {{"M1|[P=" + std::string(158, 'X') + "]1 2 3 4|"},
         "SONG.FTM(1): error 6113: ']' : missing (bar 1).\n"
         "SONG.FTM(1): error 6110: ']' : unknown character (bar 1).\n"},
    };
    for (const auto& [lines, messages] : cases) {
        Harness h(lines);
        h.interpret();
        EXPECT_EQ(h.output(), messages) << lines[0].substr(0, 20);
    }
}

}  // namespace
}  // namespace melodine::testing
