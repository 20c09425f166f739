// melo roll: bar lines where the time signatures and tempo switches put
// them, read from the SVG's coordinates; the PNG's file (its pixels:
// roll_png_test.cpp).
#include <gtest/gtest.h>

#include <regex>

#include "melo_run.h"
#include "roll_svg.h"

namespace melo::testing {
namespace {

double end_line(const std::string& svg) {
    std::smatch m;
    if (!std::regex_search(svg, m, std::regex(R"re(<line class="end" x1="([0-9.]+)")re"))) return -1;
    return std::stod(m[1]);
}

struct RollCase {
    const char* name;
    std::string score;
    std::map<int, double> bars;
    double end;
};

class Roll : public ::testing::TestWithParam<RollCase> {};

// The plot starts at x = 56 and runs at 100 pixels a second; a tick lasts
// 12,428 / 1,193,180 s (the timer's divisor for 96 ticks a second), so 192
// ticks are 199.985 pixels.
TEST_P(Roll, BarLinesStandWhereTheBarsBegin) {
    const RollCase& c = GetParam();
    TempDir dir(false);
    dir.write("s.ftm", c.score);
    const RunResult r = run_melo({"roll", "s.ftm", "s.svg"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const auto bytes = dir.read("s.svg");
    const std::string svg(bytes.begin(), bytes.end());
    const std::map<int, double> bars = bar_lines(svg);
    ASSERT_EQ(bars.size(), c.bars.size()) << svg;
    for (const auto& [number, x] : c.bars) EXPECT_NEAR(bars.at(number), x, 0.01) << "bar " << number;
    EXPECT_NEAR(end_line(svg), c.end, 0.01);
}

INSTANTIATE_TEST_SUITE_P(
    Bars, Roll,
    ::testing::Values(
        // 4/4 at 120: a bar is 1,920 units, 192 ticks, 1.99985 s.
        RollCase{"FourFour", "M1|1 2 3 4|5 6 7 1|\n", {{1, 56}, {2, 255.985}}, 455.969},
        // After [T=3/4] a bar is 1,440 units: 144 ticks (bar 3 at 336, the end at 480).
        RollCase{"ThreeFourAfterFourFour",
                 "M1|1 2 3 4|[T=3/4]1 2 3|1 2 3|\n",
                 {{1, 56}, {2, 255.985}, {3, 405.973}},
                 555.961},
        // [S=60] halves the pace: the third bar of 1,440 units takes 288 ticks (144, 288, the end at 576).
        RollCase{"TempoSwitch",
                 "M1|[T=3/4]1 2 3|1 2 3|[S=60]1 2 3|\n",
                 {{1, 56}, {2, 205.988}, {3, 355.977}},
                 655.954}),
    [](const ::testing::TestParamInfo<RollCase>& i) { return std::string(i.param.name); });

TEST(RollPicture, VoicesInTheirColoursAndDrumsOnLanes) {
    TempDir dir(false);
    dir.write("s.ftm", ".CHANNEL 13 2\nM1|1 2 3 4|\nM2|[MODE=P]1 1 1 1|\n");
    ASSERT_EQ(run_melo({"roll", "s.ftm", "s.svg"}, dir.path()).status, 0);
    const auto bytes = dir.read("s.svg");
    const std::string svg(bytes.begin(), bytes.end());
    EXPECT_NE(svg.find("<title>M1 C4 velocity 64</title></rect>"), std::string::npos);
    // Voice 2 on channel 13 in percussion mode: the snare's lane.
    std::size_t marks = 0;
    for (std::size_t at = svg.find("<title>M2 snare"); at != std::string::npos;
         at = svg.find("<title>M2 snare", at + 1))
        ++marks;
    EXPECT_EQ(marks, 4u);
    EXPECT_NE(svg.find(">snare</text>"), std::string::npos);
}

TEST(RollPicture, PngWrittenAloneUnderItsName) {
    TempDir dir(false);
    dir.write("s.ftm", "M1|1 2 3 4|\n");
    const RunResult r = run_melo({"roll", "s.ftm", "s.png"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const auto png = dir.read("s.png");
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
    // Nothing else is left behind.
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"s.ftm", "s.png"}));
}

}  // namespace
}  // namespace melo::testing
