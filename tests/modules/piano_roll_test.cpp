/*
 * Tests the way from decoded events to a picture: note_spans() pairs events into notes,
 * roll_layout() turns ticks and notes into pixel positions, and piano_roll_svg() writes the
 * drawing. The events are built directly by event() and contents_with(), so no module bytes or
 * reader are involved. Expected positions are worked out from the timer's real tick length, which
 * is slightly shorter than 1/96 s at 96 ticks a second. The SVG tests search for pieces of the
 * text, so a change of its number format or attribute order can break them.
 */
#include "modules/piano_roll.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Kind = fm::Event::Kind;

// The status is 0x80 for a note-off and 0x90 for other kinds, with the channel in the low four
// bits. A controller event therefore needs its status set afterwards, as the marker tests do with
// 0xB0 and 0xB1.
fm::Event event(Kind kind, uint64_t tick, uint8_t channel, uint8_t data1, uint8_t data2 = 0) {
    fm::Event e;
    e.kind = kind;
    e.tick = tick;
    e.channel = channel;
    e.status = static_cast<uint8_t>((kind == Kind::note_off ? 0x80 : 0x90) | channel);
    e.data1 = data1;
    e.data2 = data2;
    return e;
}

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    // The search resumes one character further on, so overlapping matches are counted too.
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(NoteSpans, PairsEachNoteOnWithWhatEndsIt) {
    const struct {
        const char* what;
        std::vector<fm::Event> events;
        // The values of a span are channel, note, velocity, start tick and end tick. The velocity
        // is that of the note-on; a note-off's own velocity, such as the 64 in the second case, is
        // dropped.
        std::vector<fm::NoteSpan> spans;
    } cases[] = {
        {"velocity 0 ends a note",
         {event(Kind::note_on, 0, 0, 60, 64), event(Kind::note_on, 48, 0, 60, 0)},
         {{0, 60, 64, 0, 48}}},
        {"a note-off ends it too",
         {event(Kind::note_on, 5, 3, 61, 100), event(Kind::note_off, 9, 3, 61, 64)},
         {{3, 61, 100, 5, 9}}},
        {"the same note on another channel is another note",
         {event(Kind::note_on, 0, 0, 60, 64), event(Kind::note_on, 10, 1, 60, 70),
          event(Kind::note_on, 20, 0, 60, 0), event(Kind::note_on, 30, 1, 60, 0)},
         {{0, 60, 64, 0, 20}, {1, 60, 70, 10, 30}}},
        {"striking a sounding note again ends it there",
         {event(Kind::note_on, 0, 0, 60, 64), event(Kind::note_on, 12, 0, 60, 90),
          event(Kind::note_on, 20, 0, 60, 0)},
         {{0, 60, 64, 0, 12}, {0, 60, 90, 12, 20}}},
        {"a note still sounding lasts to the end",
         {event(Kind::note_on, 4, 2, 72, 127)},
         {{2, 72, 127, 4, 100}}},
        {"an end without a start is ignored",
         {event(Kind::note_on, 4, 0, 60, 0), event(Kind::note_off, 6, 0, 61, 0)},
         {}},
    };
    // The 100 is the end tick of the piece, which closes the notes that nothing else has ended.
    for (const auto& k : cases) EXPECT_EQ(fm::note_spans(k.events, 100), k.spans) << k.what;
}

TEST(RollLayout, RowsRunInWholeOctavesAroundTheNotes) {
    const struct {
        std::vector<fm::NoteSpan> notes;
        // Rows start at a multiple of 12 and come in twelves: notes 59 and 60 touch two octaves
        // and give 48 to 71. Note 127 gives a top row of 131, above the highest MIDI note, and no
        // notes at all give 60 to 71.
        int lowest, highest;
    } cases[] = {
        {{}, 60, 71},
        {{{0, 61, 64, 0, 1}, {0, 70, 64, 0, 1}}, 60, 71},
        {{{0, 59, 64, 0, 1}, {1, 60, 64, 0, 1}}, 48, 71},
        {{{0, 0, 64, 0, 1}, {1, 127, 64, 0, 1}}, 0, 131},
    };
    for (const auto& k : cases) {
        const fm::RollLayout l = fm::roll_layout(96, 0, 96, k.notes);
        EXPECT_EQ(l.lowest_note, k.lowest);
        EXPECT_EQ(l.highest_note, k.highest);
        EXPECT_EQ(l.plot_height, (k.highest - k.lowest + 1) * 8.0);
        // The highest note is at the top and y grows downward, 8 pixels a row: with rows 48 to 71,
        // row 48 starts at 76 + 23 * 8 = 260.
        EXPECT_EQ(l.row_top(k.highest), 76.0);
        EXPECT_EQ(l.row_top(k.lowest), 76.0 + (k.highest - k.lowest) * 8.0);
    }
}

// A tick lasts the timer's divisor over its 1,193,180 counts a second:
// floor(1193180 / 96) = 12428 counts at 96 ticks a second, 59659 at 20.
constexpr double kTick96 = 12428.0 / 1193180, kTick20 = 59659.0 / 1193180;

TEST(RollLayout, TimeRunsAtAHundredPixelsASecondUpToTheWidestPlot) {
    const struct {
        uint16_t ticks_per_second;
        uint64_t end_tick;
        // The picture's width is the plot plus 56 on the left and 24 on the right, rounded up: 480
        // ticks give 499.96 pixels, so 579.96 becomes 580. The plot is kept between 100 and 12000
        // pixels, and only at the upper limit does the scale shrink, to about 50 pixels a second
        // for 240 * 96 ticks.
        double pixels_per_second, plot_width, width;
    } cases[] = {
        {96, 0, 100, 100, 56 + 100 + 24},  // at least one second
        {96, 48, 100, 100, 180},
        {96, 480, 100, 480 * kTick96 * 100, 580},  // 4.9996 s, the width rounded up
        {20, 2400, 100, 12000, 12080},             // 120 s exactly just fit
        // 240 x 96 ticks are 239.98 s, squeezed into the widest plot.
        {96, uint64_t{96} * 240, 12000 / (96 * 240 * kTick96), 12000, 12080},
    };
    for (const auto& k : cases) {
        const fm::RollLayout l = fm::roll_layout(k.ticks_per_second, 0, k.end_tick, {});
        EXPECT_DOUBLE_EQ(l.pixels_per_second, k.pixels_per_second) << k.end_tick;
        EXPECT_DOUBLE_EQ(l.plot_width, k.plot_width) << k.end_tick;
        EXPECT_DOUBLE_EQ(l.width, k.width) << k.end_tick;
        EXPECT_DOUBLE_EQ(l.height, 76 + 12 * 8 + 60) << k.end_tick;
        const double tick = k.ticks_per_second == 20 ? kTick20 : kTick96;
        // x() follows the scale and not the plot's width: tick 48 lies about 50 pixels in,
        // although the plot has been widened to 100.
        EXPECT_DOUBLE_EQ(l.x(k.end_tick), 56 + k.end_tick * tick * k.pixels_per_second);
    }
}

TEST(RollLayout, LegendOfManyChannelsWidensThePicture) {
    std::vector<fm::NoteSpan> notes;
    // One note on each channel gives 16 legend entries of 84 pixels. The 96 ticks alone would need
    // a picture only 180 wide, so here the legend decides.
    for (uint8_t c = 0; c < 16; ++c) notes.push_back({c, 60, 64, 0, 1});
    EXPECT_DOUBLE_EQ(fm::roll_layout(96, 0, 96, notes).width, 56 + 16 * 84 + 24);
}

// Opacity rises evenly from 0.2 to 1, so a velocity of 0 stays visible and 64 gives about 0.6.
// Values above 127 are held at 1.
TEST(VelocityOpacity, RunsFromAFifthToFull) {
    EXPECT_DOUBLE_EQ(fm::velocity_opacity(127), 1.0);
    EXPECT_DOUBLE_EQ(fm::velocity_opacity(0), 0.2);
    EXPECT_DOUBLE_EQ(fm::velocity_opacity(64), 0.2 + 0.8 * 64 / 127);
    EXPECT_DOUBLE_EQ(fm::velocity_opacity(200), 1.0);
}

// Builds contents at 96 ticks a second and 48 a quarter, which is a tempo of 120 and makes a 4/4
// bar 192 ticks. The tempo field itself is not set here; tests that depend on it set it
// themselves.
fm::ModuleContents contents_with(std::vector<fm::Event> events, uint64_t end_tick) {
    fm::ModuleContents c;
    c.module.ticks_per_second = 96;
    c.module.ticks_per_quarter = 48;
    c.structure_sound = true;
    c.events = std::move(events);
    c.end_tick = end_tick;
    return c;
}

TEST(PianoRollSvg, TitleComposerAndNamesAreEscaped) {
    fm::ModuleContents c = contents_with({}, 0);
    c.module.title_offset = 40;
    // The byte 0xE9 must come out as a numeric character reference, and the control character
    // 0x01, which XML 1.0 does not allow, as a question mark.
    c.module.title = "Tom & <Jerry> \xE9\x01";
    c.module.composer_offset = 60;
    c.module.composer = "\"Me\"";
    const std::string svg = fm::piano_roll_svg(c, "SONG.ORK");
    EXPECT_NE(svg.find(">Tom &amp; &lt;Jerry&gt; &#xE9;?</text>"), std::string::npos);
    EXPECT_NE(svg.find(">&quot;Me&quot;</text>"), std::string::npos);
    // The file name serves as a heading only when the module has no title, as the untitled case
    // below shows.
    EXPECT_EQ(svg.find("SONG.ORK"), std::string::npos);

    const std::string untitled = fm::piano_roll_svg(contents_with({}, 0), "a&b.ork");
    EXPECT_NE(untitled.find(">a&amp;b.ork</text>"), std::string::npos);
}

TEST(PianoRollSvg, BarsSecondsMarkersAndLegend) {
    fm::Event marker = event(Kind::controller, 96, 1, fm::kMarkerController, 81);
    marker.status = 0xB1;
    // Two bars and a half at 48 ticks a quarter: bar lines at 0, 192, 384.
    const std::string svg = fm::piano_roll_svg(
        contents_with({event(Kind::note_on, 0, 1, 64, 100), marker, event(Kind::note_on, 480, 1, 64, 0)},
                      480),
        "x");
    EXPECT_NE(svg.find(">3</text>"), std::string::npos);
    EXPECT_EQ(svg.find(">4</text>"), std::string::npos);
    // 480 ticks sound for 4.9996 s: the last mark is 4 s.
    EXPECT_NE(svg.find(">4s</text>"), std::string::npos);
    EXPECT_EQ(svg.find(">5s</text>"), std::string::npos);
    EXPECT_NE(svg.find(">81</text>"), std::string::npos);
    // Channels count from 0 in events and from 1 in the legend, so channel 1 appears as "channel
    // 2", and only once for all its notes.
    EXPECT_EQ(count(svg, ">channel 2</text>"), 1u);
    EXPECT_EQ(count(svg, "width=\"10\" height=\"10\""), 1u) << "one legend swatch";
    EXPECT_NE(svg.find(fm::channel_colour(1)), std::string::npos);
    EXPECT_EQ(svg.find("damaged"), std::string::npos);
    EXPECT_EQ(svg.rfind("</svg>\n"), svg.size() - 7);
}

TEST(RollLayout, AStretchStartsAtTheLeftEdge) {
    const fm::RollLayout l = fm::roll_layout(96, 192, 480, {});
    EXPECT_DOUBLE_EQ(l.plot_width, 288 * kTick96 * 100);
    EXPECT_DOUBLE_EQ(l.x(192), 56);
    EXPECT_DOUBLE_EQ(l.x(480), 56 + 288 * kTick96 * 100);
    // x() does not clamp: a tick before the stretch lands left of the plot, here at about -44.
    EXPECT_DOUBLE_EQ(l.x(96), 56 - 96 * kTick96 * 100);
}

TEST(PianoRollSvg, AStretchShowsOnlyWhatSoundsInIt) {
    fm::Event early_marker = event(Kind::controller, 96, 0, fm::kMarkerController, 77);
    fm::Event marker = event(Kind::controller, 288, 0, fm::kMarkerController, 78);
    early_marker.status = marker.status = 0xB0;
    // The note on channel 0 spans the whole stretch and must be cut at both sides. The one on
    // channel 1 ends at tick 96, before the stretch, so it must affect neither the legend nor the
    // rows: counting note 72 would add an octave and move C4 from y = 76 + 11 * 8 = 164 down to
    // 260.
    fm::ModuleContents c =
        contents_with({event(Kind::note_on, 0, 0, 60, 100), event(Kind::note_on, 0, 1, 72, 100), early_marker,
                       event(Kind::note_on, 96, 1, 72, 0), marker, event(Kind::note_on, 480, 0, 60, 0)},
                      480);
    c.module.tempo = 120;
    // Ticks 192 to 384 are bars 2 and 3 (192 ticks each) and seconds 1.99985 to
    // 3.9997: the 4 s mark falls just after the stretch.
    const std::string svg = fm::piano_roll_svg(c, "x", 192, 384);
    // 192 ticks are 199.985 pixels.
    EXPECT_NE(svg.find("<rect x=\"56.00\" y=\"164.00\" width=\"198.98\" height=\"8.00\" fill=\"#1f77b4\""),
              std::string::npos)
        << "C4 cut to the stretch (a pixel short), in rows C4 to B4";
    EXPECT_EQ(svg.find("channel 2"), std::string::npos);
    for (const char* shown : {">2</text>", ">3</text>", ">2s</text>", ">3s</text>", ">78</text>"})
        EXPECT_NE(svg.find(shown), std::string::npos) << shown;
    // Bar 4 starts at tick 384, exactly where the stretch ends, and is left out: a bar line on the
    // end of a stretch does not belong to it.
    for (const char* hidden :
         {">1</text>", ">4</text>", ">1s</text>", ">4s</text>", ">5s</text>", ">77</text>"})
        EXPECT_EQ(svg.find(hidden), std::string::npos) << hidden;
}

TEST(PianoRollSvg, BarsFollowTheExactQuarter) {
    // .TEMPO 100 at 96 ticks a second: a quarter is 57.6 ticks, stored as
    // 57. Bar 6 starts at 5 * 230.4 = 1152 ticks, 11.9991 s, x = 56 + 1199.91
    // (its label 2 further).
    fm::ModuleContents c = contents_with({}, 1152);
    c.module.ticks_per_quarter = 57;
    c.module.tempo = 100;
    // With the stored quarter of 57 ticks bar 6 would start at tick 1140, and its label would be
    // at about 1245.41. It begins right on the end tick here and is still drawn.
    const std::string svg = fm::piano_roll_svg(c, "x");
    EXPECT_NE(svg.find("<text x=\"1257.91\" y=\"72.00\">6</text>"), std::string::npos);
}

TEST(PianoRollSvg, SaysWhenTheModuleIsDamaged) {
    // The damage text alone brings out the notice; structure_sound stays true from
    // contents_with().
    fm::ModuleContents c = contents_with({}, 0);
    c.damage = "truncated event at music byte 7";
    EXPECT_NE(fm::piano_roll_svg(c, "x").find(">damaged: truncated event at music byte 7</text>"),
              std::string::npos);
}

TEST(ChannelColour, SixteenDifferentColours) {
    // Compares each pair once, 120 in all. EXPECT_STRNE looks at the characters, so two separate
    // strings with the same colour would fail too.
    for (int a = 0; a < 16; ++a)
        for (int b = a + 1; b < 16; ++b)
            EXPECT_STRNE(fm::channel_colour(a), fm::channel_colour(b)) << a << " " << b;
}

}  // namespace
