// The hints of the core: for each faulty score, the rule, its place in the
// file (characters), its voice and bar, and the score once its fix is
// applied, all worked out by hand.
#include "compiler/hints/hints.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/score_texts.h"

namespace melodine::testing {
namespace {

struct HintCase {
    const char* name;
    std::string score;
    Hint::Kind kind;
    FilePlace place;
    std::optional<int> voice, bar;
    std::string fixed;  // the score with the fix applied; empty for no fix
};

std::string long_line_fixed() {
    // The last blank of the first read (byte 158) becomes a line break and M1|.
    std::string s = "M1|";
    for (int i = 0; i < 77; ++i) s += "1 ";
    return s + "1\nM1|1 1|\n";
}

// Later edits first, so that earlier offsets stay true.
std::string apply(std::string text, std::vector<TextEdit> edits) {
    std::sort(edits.begin(), edits.end(),
              [](const TextEdit& a, const TextEdit& b) { return a.from.offset > b.from.offset; });
    for (const TextEdit& e : edits) text.replace(e.from.offset, e.to.offset - e.from.offset, e.text);
    return text;
}

class Hints : public ::testing::TestWithParam<HintCase> {};

// With every voice's bars kept, and with the bars kept for the hints alone
// (as melo check keeps them).
TEST_P(Hints, NameThePlaceAndMendIt) {
    const HintCase& c = GetParam();
    for (const bool bars : {true, false}) {
        SCOPED_TRACE(bars ? "with the bars" : "without the bars");
        CompileInput in;
        in.score = c.score;
        in.options.message_level = 0;
        in.options.collect_bars = bars;
        const CompileResult r = compile(in);
        EXPECT_EQ(r.music.bars.empty(), !bars);
        const auto found =
            std::find_if(r.hints.begin(), r.hints.end(), [&](const Hint& h) { return h.kind == c.kind; });
        ASSERT_NE(found, r.hints.end()) << hint_name(c.kind);
        EXPECT_EQ(found->place, c.place) << found->text;
        EXPECT_EQ(found->voice, c.voice);
        EXPECT_EQ(found->bar, c.bar);
        if (c.fixed.empty()) {
            EXPECT_TRUE(found->fix.empty());
        } else {
            EXPECT_FALSE(found->fix_title.empty());
            EXPECT_EQ(apply(c.score, found->fix), c.fixed);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    FaultyScores, Hints,
    ::testing::Values(
        HintCase{
            "PickupWithoutPercent", "M1|1|2---|\n", Hint::Kind::bar_length, {1, 5, 4}, 0, 1, "M1|%1|2---|\n"},
        HintCase{"ShortMiddleBar",
                 "M1|1 2 3 4|5 6 7|1---|\n",
                 Hint::Kind::bar_length,
                 {1, 17, 16},
                 0,
                 2,
                 "M1|1 2 3 4|5 6 7 0|1---|\n"},
        // An umlaut in the title before: columns count it once.
        HintCase{"ShortBarAfterAnUmlaut",
                 ".TITLE \xC3\xBC\nM1|1 2 3 4|5 6 7/|\n",
                 Hint::Kind::bar_length,
                 {2, 18, 27},
                 0,
                 2,
                 ".TITLE \xC3\xBC\nM1|1 2 3 4|5 6 7/ 0 0/|\n"},
        HintCase{"KeyFlatAfterTheLetter",
                 ".TITLE x\n.KEY Bb\nM1|1 2 3 4|\n",
                 Hint::Kind::key_spelling,
                 {2, 7, 15},
                 std::nullopt,
                 std::nullopt,
                 ".TITLE x\n.KEY @B\nM1|1 2 3 4|\n"},
        HintCase{"KeySwitchInTheSecondBar",
                 "M1|1 2 3 4|[1=Am]1 2 3 4|\n",
                 Hint::Kind::key_spelling,
                 {1, 16, 15},
                 0,
                 2,
                 "M1|1 2 3 4|[1=C]1 2 3 4|\n"},
        HintCase{"HeaderSwallowsMusic",
                 "M1|1 2 3 4|\nM2 5 6 7 1|\n",
                 Hint::Kind::swallowing_header,
                 {2, 4, 15},
                 1,
                 1,
                 "M1|1 2 3 4|\nM2|5 6 7 1|\n"},
        HintCase{"UnplayedLastNote",
                 "M1|1 2 3 4|5 6 7 1\n",
                 Hint::Kind::unplayed_last_note,
                 {1, 18, 17},
                 0,
                 2,
                 "M1|1 2 3 4|5 6 7 1|\n"},
        // The voice's text goes on over a line of another voice: the note
        // and the fix stand on its own last line (offset 12 + 9 + 9).
        HintCase{"UnplayedLastNoteOfAVoiceOnTwoLines",
                 "M1|1 2 3 4|\nM2|5---|\nM1|5 6 7 1\n",
                 Hint::Kind::unplayed_last_note,
                 {3, 10, 30},
                 0,
                 2,
                 "M1|1 2 3 4|\nM2|5---|\nM1|5 6 7 1|\n"},
        // A group goes on over the voice's next line: its first note is
        // the one lost (line 2, column 10: offset 12 + 9), the fix goes
        // after the last (offset 23 + 4).
        HintCase{"UnplayedGroupOverTwoLines",
                 "M1|1 2 3 4|\nM1|5 6 7 1\nM1|2\n",
                 Hint::Kind::unplayed_last_note,
                 {2, 10, 21},
                 0,
                 2,
                 "M1|1 2 3 4|\nM1|5 6 7 1\nM1|2|\n"},
        // M1 and M3 alone, and M3 has no point where its reading starts
        // afresh: it is read from its first line, before M1's, and its
        // group '1' '2' over two lines loses the '1' (line 1, column 4);
        // the fix goes after the '2' (offset 5 + 12 + 4).
        HintCase{"UnplayedGroupOfM3BesideM1",
                 "M3|1\nM1|1 2 3 4|\nM3|2\n",
                 Hint::Kind::unplayed_last_note,
                 {1, 4, 3},
                 2,
                 1,
                 "M3|1\nM1|1 2 3 4|\nM3|2|\n"},
        // Six slashes give no length: the '1' before them is lost.
        HintCase{"UnplayedBeforeSixSlashes",
                 "M1|1 2 3 4|5 6 7 1//////\n",
                 Hint::Kind::unplayed_last_note,
                 {1, 18, 17},
                 0,
                 2,
                 "M1|1 2 3 4|5 6 7 1//////|\n"},
        // The voice's last line holds a group and a mark only inside a
        // switch, which the reading skips: the note lost before the six
        // slashes on the line before stays the one lost.
        HintCase{"UnplayedBeforeSixSlashesThenASwitch",
                 "M1|1 2 3 4|5 6 7 1//////\nM1|[T 120 ]\n",
                 Hint::Kind::unplayed_last_note,
                 {1, 18, 17},
                 0,
                 2,
                 "M1|1 2 3 4|5 6 7 1//////\nM1|[T 120 ]|\n"},
        HintCase{"IgnoredHeaderLine",
                 ".TITLE a\nM1|1 2 3 4|\n.TEMPO 90\n",
                 Hint::Kind::late_header_line,
                 {3, 1, 21},
                 std::nullopt,
                 std::nullopt,
                 ".TITLE a\n.TEMPO 90\nM1|1 2 3 4|\n"},
        HintCase{
            "CutLine", long_line(), Hint::Kind::cut_line, {1, 160, 159}, 0, std::nullopt, long_line_fixed()},
        // M1 marks its pickup, M2 does not: M2's first bar line (1920)
        // falls inside M1's bar 2 (480 to 2400).
        HintCase{"VoicesDisagree",
                 "M1|%1|2---|3---|\nM2|1---|2---|\n",
                 Hint::Kind::voices_disagree,
                 {2, 8, 24},
                 1,
                 1,
                 ""}),
    [](const ::testing::TestParamInfo<HintCase>& i) { return std::string(i.param.name); });

// Tails that are played: a mark after the last group gives it its length,
// a switch keeps the length its group took, five slashes still give one,
// rests alone lose nothing, and a mark on the voice's next line serves.
TEST(Hints, NoUnplayedNoteWhenTheTailHasItsLength) {
    for (const char* score :
         {"M1|1 2 3 4|5 6 7 1-\n", "M1|1 2 3 4|5 6 7 1[V=3]2\n", "M1|1 2 3 4|5 6 7 1/////\n",
          "M1|1 2 3 4|0 0\n", "M1|1 2 3 4|5 6 7 1\nM1|-\n"}) {
        CompileInput in;
        in.score = score;
        in.options.message_level = 0;
        const CompileResult r = compile(in);
        for (const Hint& h : r.hints) EXPECT_NE(h.kind, Hint::Kind::unplayed_last_note) << score << h.text;
    }
}

}  // namespace
}  // namespace melodine::testing
