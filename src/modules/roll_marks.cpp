/*
 * Turns a score's roll into calls on a RollCanvas: draw_roll takes each place from the layout and
 * sends headings, key rows with drum lanes, bars, seconds, notes, markers and legend in that
 * order. A canvas that paints as it is called thus lays notes over bar lines, and bar lines over
 * the rows. The lower edge of the drum lanes is found first, because the bar lines, time labels
 * and legend all hang from it.
 */
#include "modules/roll_marks.h"

#include <algorithm>
#include <cstdlib>

namespace fm {

namespace {

// With C at remainder 0, these are the five sharps: 61 % 12 is 1, so the key just above middle C
// is black.
bool is_black_key(int note) {
    const int k = note % 12;
    return k == 1 || k == 3 || k == 6 || k == 8 || k == 10;
}

bool has_drums(const RollPicture& p) {
    return std::any_of(p.notes.begin(), p.notes.end(), [](const RollNote& n) { return n.drum >= 0; });
}

// A voice outside the list gets a static empty string, which outlives the call, so the returned
// reference stays valid.
const std::string& voice_name(const RollPicture& p, int voice) {
    static const std::string kNone;
    return voice >= 0 && voice < static_cast<int>(p.voice_names.size()) ? p.voice_names[voice] : kNone;
}

// Bar lines where the bars begin, numbered where there is room.
void draw_bars(const RollPicture& p, const RollLayout& l, double bottom, RollCanvas& c) {
    const double top = RollLayout::kPlotTop;
    c.begin(RollCanvas::Part::bar_lines);
    for (const RollBar& b : p.bars) c.bar_line(b.number, l.x(b.tick), top - 12, bottom);
    c.end_line(l.x(p.end_tick), top - 12, bottom);
    c.end(RollCanvas::Part::bar_lines);
    c.begin(RollCanvas::Part::bar_numbers);
    double last_label = -1e9;
    for (const RollBar& b : p.bars) {
        const double x = l.x(b.tick);
        // The gap is measured from the last number drawn, not the last bar: with bars 10 pixels
        // apart, the first is numbered and then the fourth, 30 pixels on. This relies on the bars
        // being in time order.
        if (x - last_label < 24) continue;
        last_label = x;
        c.bar_number({x + 2, top - 4}, b.number);
    }
    c.end(RollCanvas::Part::bar_numbers);
}

// Seconds along the bottom.
void draw_seconds(const RollLayout& l, double bottom, RollCanvas& c) {
    // At 100 pixels a second a step of 1 is enough; at 10, steps 1 and 2 give 10 and 20 pixels, so
    // 5 is chosen.
    const double step = spaced_step({1, 2, 5, 10, 15, 30, 60, 120, 300, 600}, l.pixels_per_second, 40);
    c.begin(RollCanvas::Part::seconds);
    // Multiplying the count by the step keeps rounding errors from adding up, and the 0.01 keeps a
    // mark that falls on the plot's right edge.
    for (uint64_t i = 0; static_cast<double>(i) * step * l.pixels_per_second <= l.plot_width + 0.01; ++i) {
        const double t = static_cast<double>(i) * step;
        const double x = RollLayout::kLeft + t * l.pixels_per_second;
        c.second(x, bottom, bottom + 5, {x, bottom + 17}, t);
    }
    c.end(RollCanvas::Part::seconds);
}

// Notes as bars on their keys; drums as diamonds on their lanes.
void draw_notes(const RollPicture& p, const RollLayout& l, RollCanvas& c) {
    const double bottom = l.plot_bottom();
    c.begin(RollCanvas::Part::notes);
    for (const RollNote& n : p.notes) {
        const double x = l.x(n.start);
        if (n.drum >= 0) {
            // Lane 2 has its centre 2 * 12 + 6 = 30 pixels below the keys; the radius of 5 leaves
            // a pixel free above and below.
            const double cy = bottom + n.drum * kDrumLaneHeight + kDrumLaneHeight / 2;
            c.drum({x, cy}, kDrumLaneHeight / 2 - 1, n, voice_name(p, n.voice));
            continue;
        }
        // A pixel short at the end, so that a note struck again shows as two.
        const double w = std::max(1.0, l.x(n.end) - x - 1);
        // The width is held to at least 1, so a note that ends on its starting tick still shows.
        c.note({x, l.row_top(n.pitch), w, RollLayout::kKeyHeight}, n, voice_name(p, n.voice));
    }
    c.end(RollCanvas::Part::notes);
}

}  // namespace

uint32_t voice_rgb(int voice) {
    return static_cast<uint32_t>(std::strtoul(voice_colour(voice) + 1, nullptr, 16));
}

double spaced_step(std::initializer_list<double> steps, double pixels_per_unit, double min_pixels) {
    double last = 1;
    for (double s : steps) {
        last = s;
        if (s * pixels_per_unit >= min_pixels) return s;
    }
    while (last * pixels_per_unit < min_pixels) last *= 2;
    return last;
}

void draw_key_rows(const RollLayout& l, double left, double right, RollCanvas& c) {
    for (int n = l.lowest_note; n <= l.highest_note; ++n) {
        const double y = l.row_top(n);
        if (is_black_key(n)) c.black_key({left, y, l.plot_width, RollLayout::kKeyHeight});
        if (n % 12 == 0) {
            // The line belongs at the bottom edge of the C's row, between it and the B below, so
            // one key height is added to the row's top.
            const double base = y + RollLayout::kKeyHeight;
            c.octave(left, right, base, {left - 6, base - 1}, n);
        }
    }
}

void draw_roll(const RollPicture& p, const RollLayout& l, RollCanvas& c) {
    const bool drums = has_drums(p);
    const double left = RollLayout::kLeft, top = RollLayout::kPlotTop;
    const double bottom = l.plot_bottom();
    const double lanes_bottom = bottom + (drums ? kDrumLanes * kDrumLaneHeight : 0);

    c.heading({left, 20}, p.title, true);
    if (!p.composer.empty()) c.heading({left, 36}, p.composer, false);

    c.begin(RollCanvas::Part::keys);
    draw_key_rows(l, left, left + l.plot_width, c);
    if (drums) {
        for (int lane = 0; lane < kDrumLanes; ++lane) {
            const double y = bottom + lane * kDrumLaneHeight;
            c.drum_lane(lane, {left, y, l.plot_width, kDrumLaneHeight}, {left - 4, y + kDrumLaneHeight - 3});
        }
    }
    // Sent after the rows and lanes so that their fills do not cover it; its height takes in the
    // lanes too.
    c.frame({left, top, l.plot_width, lanes_bottom - top});
    c.end(RollCanvas::Part::keys);

    draw_bars(p, l, lanes_bottom, c);
    draw_seconds(l, lanes_bottom, c);
    draw_notes(p, l, c);

    c.begin(RollCanvas::Part::markers);
    for (const auto& [tick, value] : p.markers) {
        const double x = l.x(tick);
        c.marker(x, 42, top, {x + 1, 51}, value);
    }
    c.end(RollCanvas::Part::markers);

    double lx = left;
    const double ly = lanes_bottom + 34;
    c.begin(RollCanvas::Part::legend);
    for (std::size_t v = 0; v < p.voice_names.size(); ++v) {
        // A voice not shown takes no room, yet v still counts it, so colours match the notes: with
        // only voices 0 and 2 named, voice 2 stands second, at x = 56 + 84 = 140.
        if (p.voice_names[v].empty()) continue;
        c.legend({lx, ly, roll_ink::kSwatch, roll_ink::kSwatch}, {lx + 14, ly + 9}, static_cast<int>(v),
                 p.voice_names[v]);
        lx += RollLayout::kLegendStep;
    }
    c.end(RollCanvas::Part::legend);
}

}  // namespace fm
