// melo roll's PNG: the picture of its SVG. Colours at places worked out by
// hand, and every pixel beside the SVG as librsvg draws it.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <regex>

#include "melo_run.h"

namespace melo::testing {
namespace {

struct Picture {
    unsigned width = 0, height = 0;
    std::vector<png_byte> rgb;
    std::string error;
    struct Colour {
        int r, g, b;
    };
    Colour at(unsigned x, unsigned y) const {
        const std::size_t i = 3 * (static_cast<std::size_t>(y) * width + x);
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

Picture read_png(const std::string& path) {
    Picture p;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        p.error = image.message;
        return p;
    }
    image.format = PNG_FORMAT_RGB;
    p.rgb.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, p.rgb.data(), 0, nullptr) == 0) p.error = image.message;
    p.width = image.width;
    p.height = image.height;
    return p;
}

::testing::AssertionResult near(Picture::Colour got, Picture::Colour want, const char* where) {
    auto close = [](int a, int b) { return std::abs(a - b) <= 3; };
    if (close(got.r, want.r) && close(got.g, want.g) && close(got.b, want.b))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << where << ": got " << got.r << "," << got.g << "," << got.b
                                         << " want " << want.r << "," << want.g << "," << want.b;
}

// `ink` at `opacity` over `under`, as 8-bit channels.
Picture::Colour over(Picture::Colour ink, double opacity, Picture::Colour under) {
    auto mix = [&](int a, int b) { return static_cast<int>(std::lround(b + (a - b) * opacity)); };
    return {mix(ink.r, under.r), mix(ink.g, under.g), mix(ink.b, under.b)};
}

constexpr Picture::Colour kWhite{255, 255, 255};
// Velocity 64: 0.2 + 0.8 * 64 / 127.
constexpr double kOpacity64 = 0.2 + 0.8 * 64 / 127.0;

// Two bars of 4/4 at 120 for M1 (C4 D4 E4 F4, F4 E4 D4 C4), a marker at its
// third note; M2 on channel 13 in percussion mode strikes the snare four
// times in the first bar.
const char* const kScore = ".TITLE Roll\n.CHANNEL 13 2\nM1|1 2 [O=3]3 4|4 3 2 1|\nM2|[MODE=P]1 1 1 1|\n";

TEST(RollPng, ColoursWhereTheLayoutPutsTheMarks) {
    TempDir dir(false);
    dir.write("s.ftm", kScore);
    const RunResult r = run_melo({"roll", "s.ftm", "s.png"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"s.ftm", "s.png"}));
    const Picture p = read_png(dir.file("s.png"));
    ASSERT_EQ(p.error, "");
    // A tick lasts 12,428 / 1,193,180 s, drawn at 100 px a second from
    // x = 56: a bar of 192 ticks is 199.985 px, the plot 399.97 px, so
    // 56 + 399.97 + 24 across. C4 to B4 are 12 rows of 8 px from y = 76, the
    // five drum lanes 12 px each under them to y = 232, and 60 px below.
    ASSERT_EQ(p.width, 480u);
    ASSERT_EQ(p.height, 292u);

    // M1 (#1f5fbf at velocity 64 on white): C4 in row 11 (y 164 to 172)
    // from x 56 to 105 (a pixel short of the next quarter at 106.0); D4 in
    // row 9 (y 148 to 156) from 106 to 155.
    const Picture::Colour m1 = over({0x1f, 0x5f, 0xbf}, kOpacity64, kWhite);
    EXPECT_TRUE(near(p.at(80, 168), m1, "C4"));
    EXPECT_TRUE(near(p.at(110, 168), kWhite, "after C4"));
    EXPECT_TRUE(near(p.at(130, 152), m1, "D4"));
    EXPECT_TRUE(near(p.at(130, 168), kWhite, "C4's row under D4"));
    // C#4's row (y 156 to 164) is a black key's: shaded #eeeeee.
    EXPECT_TRUE(near(p.at(80, 160), {0xee, 0xee, 0xee}, "C#4 row"));
    // The second bar's C4 ends the piece: x 56 + 3 * 49.996 = 205.99 to 255.
    EXPECT_TRUE(near(p.at(240, 168), kWhite, "bar 2's C4 is at its end"));
    EXPECT_TRUE(near(p.at(440, 168), m1, "the last C4"));

    // The lanes from y 172: the bass drum's #f4f1ea, the snare's #ebe6da
    // (y 184 to 196). M2's second snare stroke (#e6194b) is a diamond of
    // radius 5 round (106.0, 190).
    EXPECT_TRUE(near(p.at(150, 178), {0xf4, 0xf1, 0xea}, "bass drum lane"));
    EXPECT_TRUE(near(p.at(130, 190), {0xeb, 0xe6, 0xda}, "snare lane"));
    EXPECT_TRUE(near(p.at(105, 189), over({0xe6, 0x19, 0x4b}, kOpacity64, {0xeb, 0xe6, 0xda}), "snare"));
    EXPECT_TRUE(near(p.at(113, 190), {0xeb, 0xe6, 0xda}, "past the snare's corner"));

    // Bar 2's line (#999999, 1 px) is centred on x = 255.985: 51.5 % of
    // pixel 255 and 48.5 % of pixel 256, here over B4's white row (y 76 to 84).
    EXPECT_TRUE(near(p.at(255, 80), over({0x99, 0x99, 0x99}, 0.515, kWhite), "bar line, left pixel"));
    EXPECT_TRUE(near(p.at(256, 80), over({0x99, 0x99, 0x99}, 0.485, kWhite), "bar line, right pixel"));
    EXPECT_TRUE(near(p.at(250, 80), kWhite, "beside the bar line"));
    // The marker at tick 96 (x 155.99) flies a #cc0000 flag 20 px wide from y 42 to 52.
    EXPECT_TRUE(near(p.at(166, 45), {0xcc, 0x00, 0x00}, "marker flag"));
    EXPECT_TRUE(near(p.at(150, 45), kWhite, "before the flag"));
}

// Whether `got` at (x, y) stays in the range of `want`'s pixel (`exact`),
// or of its 3 x 3 pixels about the same place, within `tolerance` in each
// channel: a mark moved or missing leaves it, a glyph's edge set a fraction
// of a pixel apart stays in it.
bool in_range(const Picture& got, const Picture& want, unsigned x, unsigned y, bool exact, int tolerance) {
    const Picture::Colour g = got.at(x, y), same = want.at(x, y);
    const int gc[3] = {g.r, g.g, g.b};
    if (std::max({std::abs(g.r - same.r), std::abs(g.g - same.g), std::abs(g.b - same.b)}) <= tolerance)
        return true;
    if (exact) return false;
    for (int k = 0; k < 3; ++k) {
        int lo = 255, hi = 0;
        for (unsigned yy = y == 0 ? 0 : y - 1; yy <= std::min(y + 1, want.height - 1); ++yy)
            for (unsigned xx = x == 0 ? 0 : x - 1; xx <= std::min(x + 1, want.width - 1); ++xx) {
                const Picture::Colour w = want.at(xx, yy);
                const int wc[3] = {w.r, w.g, w.b};
                lo = std::min(lo, wc[k]);
                hi = std::max(hi, wc[k]);
            }
        if (gc[k] < lo - tolerance || gc[k] > hi + tolerance) return false;
    }
    return true;
}

// The mean grey of the 5 x 5 pixels about (x, y), cut at the edges: where
// the ink lies, whatever the glyphs' anti-aliasing.
double grey_about(const Picture& p, unsigned x, unsigned y) {
    double sum = 0;
    int n = 0;
    for (unsigned yy = y < 2 ? 0 : y - 2; yy <= std::min(y + 2, p.height - 1); ++yy)
        for (unsigned xx = x < 2 ? 0 : x - 2; xx <= std::min(x + 2, p.width - 1); ++xx) {
            const Picture::Colour c = p.at(xx, yy);
            sum += (c.r + c.g + c.b) / 3.0;
            ++n;
        }
    return sum / n;
}

struct LikeCase {
    const char* name;
    std::string score;
};

class RollPngLikeSvg : public ::testing::TestWithParam<LikeCase> {};

// The plot, where no text is, matches librsvg's rendering of the SVG pixel
// for pixel; the titles, numbers and names round it, set by another text
// engine, may differ at a glyph's edges only.
TEST_P(RollPngLikeSvg, PixelsAsLibrsvgDrawsTheSvg) {
    TempDir dir(false);
    dir.write("s.ftm", GetParam().score);
    ASSERT_EQ(run_melo({"roll", "s.ftm", "s.png"}, dir.path()).status, 0);
    ASSERT_EQ(run_melo({"roll", "s.ftm", "s.svg"}, dir.path()).status, 0);
    const RunResult svg = melodine::testing::run_binary("/usr/bin/rsvg-convert",
                                                        {"-f", "png", "-o", "svg.png", "s.svg"}, dir.path());
    ASSERT_EQ(svg.status, 0) << "rsvg-convert (Debian package librsvg2-bin): " << svg.err;
    const Picture got = read_png(dir.file("s.png")), want = read_png(dir.file("svg.png"));
    ASSERT_EQ(got.error, "");
    ASSERT_EQ(want.error, "");
    ASSERT_EQ(got.width, want.width);
    ASSERT_EQ(got.height, want.height);

    // The plot from the frame's left edge (x 55.5) to the seconds' ticks
    // below it, which the SVG gives as the end line's.
    const std::vector<uint8_t> bytes = dir.read("s.svg");
    const std::string text(bytes.begin(), bytes.end());
    std::smatch end;
    ASSERT_TRUE(std::regex_search(
        text, end,
        std::regex(R"re(<line class="end" x1="([0-9.]+)" y1="([0-9.]+)" x2="[0-9.]+" y2="([0-9.]+)")re")));
    const double end_x = std::stod(end[1]), top = std::stod(end[2]), bottom = std::stod(end[3]);
    const auto x0 = 55u, y0 = static_cast<unsigned>(top) + 12, x1 = static_cast<unsigned>(end_x) + 2;
    const auto y1 = static_cast<unsigned>(bottom) + 6;
    std::size_t plot_misses = 0;
    for (unsigned y = y0; y < y1; ++y)
        for (unsigned x = x0; x < x1; ++x) plot_misses += in_range(got, want, x, y, true, 3) ? 0 : 1;
    EXPECT_EQ(plot_misses, 0u) << "in the plot";

    // Round it: the ink there, where it is there (a text missing or moved
    // by a pixel or more changes the grey about it by far more than 40),
    // and in its colours (at most a twentieth of it more than a glyph's edge
    // apart).
    std::size_t ink = 0, bad = 0;
    double grey_gap = 0;
    for (unsigned y = 0; y < want.height; ++y)
        for (unsigned x = 0; x < want.width; ++x) {
            if (x >= x0 && x < x1 && y >= y0 && y < y1) continue;
            const Picture::Colour w = want.at(x, y), g = got.at(x, y);
            if (w.r < 128 || w.g < 128 || w.b < 128) ++ink;
            if (!in_range(got, want, x, y, false, 24)) ++bad;
            // Where both are white, the gap shows at the ink beside.
            const bool blank = std::min({w.r, w.g, w.b, g.r, g.g, g.b}) == 255;
            if (!blank)
                grey_gap = std::max(grey_gap, std::abs(grey_about(got, x, y) - grey_about(want, x, y)));
        }
    EXPECT_LE(grey_gap, 40);
    EXPECT_GT(ink, 500u);
    EXPECT_LE(bad * 20, ink) << bad << " of " << ink << " pixels of text out of range";
}

// Sixty-four bars run 128 s, wider than the widest plot: 12,000 px at 93.75
// px a second, drawn in bands of 21 rows whose edges cross the notes, the
// diamonds and the marker's flag. Eight bars a line.
std::string wide_score() {
    std::string score = ".CHANNEL 13 2\n";
    for (int line = 0; line < 8; ++line) {
        std::string m1 = "M1|", m2 = line == 0 ? "M2|[MODE=P]" : "M2|";
        for (int bar = 8 * line; bar < 8 * line + 8; ++bar) {
            m1 += bar == 30 ? "[O=9]1 2 3 4|" : "1 2 3 4|";
            m2 += "1 1 1 1|";
        }
        score += m1 + '\n';
        score += m2 + '\n';
    }
    return score;
}

INSTANTIATE_TEST_SUITE_P(Pieces, RollPngLikeSvg,
                         ::testing::Values(LikeCase{"TitleMarkerDrums", kScore},
                                           LikeCase{"Wide", wide_score()},
                                           LikeCase{"ComposerAndAccents",
                                                    ".TITLE Caf\xe9 au lait\n.COMPOSER \xc9mile\n"
                                                    "M1|1 2 3 4|\nM2|5---|\n"}),
                         [](const ::testing::TestParamInfo<LikeCase>& i) {
                             return std::string(i.param.name);
                         });

}  // namespace
}  // namespace melo::testing
