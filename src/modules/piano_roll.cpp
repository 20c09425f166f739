/*
 * Draws piano rolls as SVG text, from two sources. For a module, note_spans pairs note-ons with
 * their ends, roll_layout fixes the scale and the range of rows, and piano_roll_svg writes the
 * elements from back to front, since later SVG elements cover earlier ones. For a RollPicture,
 * picture_layout builds on roll_layout, and draw_roll makes the marks through an SvgCanvas. Both
 * ways append to one growing string, so the order of the calls is the order of the drawing.
 */
#include "modules/piano_roll.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <utility>

#include "format/ork_format.h"
#include "modules/format_text.h"
#include "modules/roll_marks.h"

namespace fm {

namespace {

// Text bytes for XML: bytes from 0x80 up are taken as Latin-1, controls
// (not allowed in XML at all) become '?'.
std::string xml_text(const std::string& bytes) {
    std::string out;
    for (const unsigned char c : bytes) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default:
                // Written as a numeric reference, so the output stays plain ASCII: byte 0xE9
                // becomes &#xE9;.
                if (c >= 0x80)
                    out += format("&#x%X;", unsigned{c});
                else if (c < 0x20 || c == 0x7F)
                    out += '?';
                else
                    out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace

// Pairs each note-on with what ends it, by channel and note. A note struck again while it sounds
// ends at the new stroke, and an end with no open note is ignored. Spans come out in the order of
// their note-ons. `open` keeps indices instead of pointers because the vector moves its elements
// as it grows.
std::vector<NoteSpan> note_spans(const std::vector<Event>& events, uint64_t end_tick) {
    std::vector<NoteSpan> spans;
    std::map<std::pair<int, int>, std::size_t> open;  // (channel, note) -> span
    auto close = [&](int channel, int note, uint64_t tick) {
        const auto it = open.find({channel, note});
        if (it == open.end()) return;
        spans[it->second].end = tick;
        open.erase(it);
    };
    for (const Event& e : events) {
        if (ends_note(e)) {
            close(e.channel, e.data1, e.tick);
        } else if (starts_note(e)) {
            close(e.channel, e.data1, e.tick);
            open[{e.channel, e.data1}] = spans.size();
            spans.push_back({e.channel, e.data1, e.data2, e.tick, e.tick});
        }
    }
    // Notes without an end last to the end tick; the maximum keeps a span from ending before it
    // starts.
    for (const auto& [key, index] : open) spans[index].end = std::max(end_tick, spans[index].start);
    return spans;
}

// Derives all sizes from the stretch and its notes: first the time scale, then whole octaves of
// rows, then the width and height with the margins. Without notes the layout's default range of
// rows stays.
RollLayout roll_layout(uint16_t ticks_per_second, uint64_t start_tick, uint64_t end_tick,
                       const std::vector<NoteSpan>& notes) {
    RollLayout l;
    const uint16_t divisor = ork::timer_divisor(ticks_per_second);
    // The length of a tick comes from the timer's whole divisor, not from 1 / ticks_per_second, so
    // the seconds shown are those the timer gives. A divisor of 0 counts as 65536, as in the PC's
    // timer.
    l.seconds_per_tick = (divisor == 0 ? 65536.0 : divisor) / ork::kTimerHz;
    l.start_tick = start_tick;
    l.end_tick = std::max(start_tick, end_tick);
    if (!notes.empty()) {
        int low = 127, high = 0;
        for (const NoteSpan& n : notes) {
            low = std::min<int>(low, n.note);
            high = std::max<int>(high, n.note);
        }
        // Widens the range to whole octaves from C to B: notes 61 to 64 give rows 60 to 71.
        l.lowest_note = low - low % 12;
        l.highest_note = high - high % 12 + 11;
    }
    // At least one second, so an empty stretch neither divides by zero nor yields a plot without
    // width.
    const double seconds = std::max(1.0, static_cast<double>(l.end_tick - l.start_tick) * l.seconds_per_tick);
    // Short pieces get the largest scale; longer ones are squeezed until they just fit
    // kMaxPlotWidth.
    l.pixels_per_second = std::min(RollLayout::kMaxPixelsPerSecond, RollLayout::kMaxPlotWidth / seconds);
    l.plot_width = seconds * l.pixels_per_second;
    l.plot_height = (l.highest_note - l.lowest_note + 1) * RollLayout::kKeyHeight;
    bool has_notes[16] = {};
    int channels = 0;
    for (const NoteSpan& n : notes)
        if (!has_notes[n.channel & 15]) has_notes[n.channel & 15] = true, ++channels;
    // Wide enough for the legend too, which is one line.
    const double legend = channels * RollLayout::kLegendStep;
    l.width = std::ceil(RollLayout::kLeft + std::max(l.plot_width, legend) + RollLayout::kRight);
    l.height = std::ceil(RollLayout::kPlotTop + l.plot_height + RollLayout::kBelowPlot);
    return l;
}

// The mask keeps the index inside the table, so channel 16 would take the colour of channel 0.
const char* channel_colour(int channel) {
    static const char* const kColours[16] = {
        "#1f77b4", "#d62728", "#2ca02c", "#ff7f0e", "#9467bd", "#8c564b", "#e377c2", "#17becf",
        "#bcbd22", "#7f7f7f", "#393b79", "#ad494a", "#637939", "#e7ba52", "#843c39", "#5254a3",
    };
    return kColours[channel & 15];
}

// Starts at 0.2 so that the quietest note can still be seen: velocity 64 gives about 0.6 and 127
// gives 1. Module data bytes can go up to 255, hence the cap at 127.
double velocity_opacity(uint8_t velocity) { return 0.2 + 0.8 * std::min<double>(velocity, 127) / 127.0; }

namespace {

// Padded to six digits, as a colour needs: 0x0000FF becomes #0000ff.
std::string hex(uint32_t rgb) { return format("#%06x", static_cast<unsigned>(rgb)); }

// The marks as SVG elements, each group's shared attributes on its <g>.
class SvgCanvas final : public RollCanvas {
public:
    // Keeps a reference only, so the string must outlive the canvas. Whoever owns it may write to
    // it between the canvas's calls, and the pieces then follow each other in that order.
    explicit SvgCanvas(std::string& s) : s_(s) {}

    // Opens one group per part, which `end` closes, so the two must be called in pairs. Marks such
    // as bar lines and bar numbers carry no colour or size of their own and take them from the
    // group opened here.
    void begin(Part part) override {
        switch (part) {
            case Part::bar_lines:
                s_ += format("<g stroke=\"%s\" stroke-width=\"1\">\n", hex(roll_ink::kBarLine).c_str());
                break;
            case Part::bar_numbers:
                s_ += format("<g font-size=\"%.0f\" fill=\"%s\">\n", roll_ink::kBarNumberSize,
                             hex(roll_ink::kBarNumber).c_str());
                break;
            case Part::seconds:
                s_ += format("<g font-size=\"%.0f\" text-anchor=\"middle\">\n", roll_ink::kSecondSize);
                break;
            case Part::markers: s_ += format("<g font-size=\"%.0f\">\n", roll_ink::kMarkerSize); break;
            case Part::legend: s_ += format("<g font-size=\"%.0f\">\n", roll_ink::kLegendSize); break;
            case Part::keys:
            case Part::notes: s_ += "<g>\n"; break;
        }
    }
    void end(Part) override { s_ += "</g>\n"; }

    void heading(RollPoint at, const std::string& text, bool title) override {
        if (title)
            s_ += format(R"(<text x="%.0f" y="%.0f" font-size="%.0f" font-weight="bold">)", at.x, at.y,
                         roll_ink::kTitleSize);
        else
            s_ += format(R"(<text x="%.0f" y="%.0f" font-size="%.0f">)", at.x, at.y, roll_ink::kComposerSize);
        s_ += xml_text(text) + "</text>\n";
    }
    void black_key(const RollBox& r) override { rect(r, hex(roll_ink::kBlackKey)); }
    void octave(double left, double right, double y, RollPoint label, int note) override {
        // The temporary string from hex lives until the whole call is over, long enough for its
        // c_str().
        append_format(s_,
                      "<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" stroke=\"%s\" "
                      "stroke-width=\"1\"/>\n",
                      left, y, right, y, hex(roll_ink::kOctaveLine).c_str());
        end_text(label, roll_ink::kKeyNameSize, note_name(note));
    }
    // Neighbouring lanes alternate between two background colours. The lane must not be negative,
    // as it indexes the pair through its remainder.
    void drum_lane(int lane, const RollBox& band, RollPoint label) override {
        rect(band, hex(roll_ink::kLanes[lane % 2]));
        end_text(label, roll_ink::kLaneNameSize, drum_lane_name(lane));
    }
    void frame(const RollBox& b) override {
        append_format(s_,
                      "<rect x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" height=\"%.2f\" fill=\"none\" "
                      "stroke=\"%s\" stroke-width=\"1\"/>\n",
                      b.x, b.y, b.width, b.height, hex(roll_ink::kFrame).c_str());
    }
    void bar_line(int number, double x, double top, double bottom) override {
        append_format(
            s_, "<line class=\"bar\" data-bar=\"%d\" x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\"/>\n",
            number, x, top, x, bottom);
    }
    // Has a stroke of its own, which wins over the colour of a surrounding group.
    void end_line(double x, double top, double bottom) override {
        append_format(s_,
                      "<line class=\"end\" x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" stroke=\"%s\"/>\n",
                      x, top, x, bottom, hex(roll_ink::kEndLine).c_str());
    }
    void bar_number(RollPoint at, int number) override {
        append_format(s_, "<text x=\"%.2f\" y=\"%.2f\">%d</text>\n", at.x, at.y, number);
    }
    void second(double x, double top, double bottom, RollPoint label, double seconds) override {
        append_format(s_, "<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" stroke=\"%s\"/>\n", x, top,
                      x, bottom, hex(roll_ink::kSecondTick).c_str());
        append_format(s_, "<text x=\"%.2f\" y=\"%.2f\">%.0fs</text>\n", label.x, label.y, seconds);
    }
    // The nested title element is what SVG viewers show as a tooltip. The voice name is escaped
    // because it is free text; the note name is made of letters, digits and signs that need none.
    void note(const RollBox& b, const RollNote& n, const std::string& voice) override {
        append_format(
            s_,
            "<rect x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" height=\"%.2f\" fill=\"%s\" fill-opacity=\"%.3f\">"
            "<title>%s %s velocity %u</title></rect>\n",
            b.x, b.y, b.width, b.height, voice_colour(n.voice), velocity_opacity(n.velocity),
            xml_text(voice).c_str(), note_name(n.pitch).c_str(), unsigned{n.velocity});
    }
    // A diamond drawn clockwise from its top by relative steps. With centre (10, 20) and radius 4
    // it runs through (10, 16), (14, 20), (10, 24) and (6, 20), and z closes it.
    void drum(RollPoint c, double r, const RollNote& n, const std::string& voice) override {
        append_format(s_,
                      "<path d=\"M %.2f %.2f l %.2f %.2f l %.2f %.2f l %.2f %.2f z\" fill=\"%s\" "
                      "fill-opacity=\"%.3f\">"
                      "<title>%s %s velocity %u</title></path>\n",
                      c.x, c.y - r, r, r, -r, r, -r, -r, voice_colour(n.voice), velocity_opacity(n.velocity),
                      xml_text(voice).c_str(), drum_lane_name(n.drum), unsigned{n.velocity});
    }
    // A pole with a flag to its right. The flag's path goes along the top, in by the notch to half
    // the height, out again to the lower corner and back to the pole, which gives the swallowtail.
    void marker(double x, double flag_top, double bottom, RollPoint label, int value) override {
        const std::string red = hex(roll_ink::kMarker);
        append_format(s_, "<line x1=\"%.2f\" y1=\"%.0f\" x2=\"%.2f\" y2=\"%.2f\" stroke=\"%s\"/>\n", x,
                      flag_top, x, bottom, red.c_str());
        append_format(s_,
                      "<path d=\"M %.2f %.0f l %.0f 0 l %.0f %.0f l %.0f %.0f l %.0f 0 z\" fill=\"%s\"/>\n",
                      x, flag_top, roll_ink::kFlagWidth, -roll_ink::kFlagNotch, roll_ink::kFlagHeight / 2,
                      roll_ink::kFlagNotch, roll_ink::kFlagHeight / 2, -roll_ink::kFlagWidth, red.c_str());
        append_format(s_, "<text x=\"%.2f\" y=\"%.0f\" fill=\"%s\">%d</text>\n", label.x, label.y,
                      hex(roll_ink::kMarkerText).c_str(), value);
    }
    void legend(const RollBox& swatch, RollPoint label, int voice, const std::string& name) override {
        append_format(s_, "<rect x=\"%.2f\" y=\"%.2f\" width=\"%.0f\" height=\"%.0f\" fill=\"%s\"/>\n",
                      swatch.x, swatch.y, swatch.width, swatch.height, voice_colour(voice));
        s_ += format(R"(<text x="%.2f" y="%.2f">)", label.x, label.y) + xml_text(name) + "</text>\n";
    }

private:
    void rect(const RollBox& b, const std::string& fill) {
        append_format(s_, "<rect x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" height=\"%.2f\" fill=\"%s\"/>\n", b.x,
                      b.y, b.width, b.height, fill.c_str());
    }
    // The text goes in unescaped, which suits the note and lane names passed here; free text has
    // to go through xml_text first. With text-anchor "end", `at` is the right end of the text.
    void end_text(RollPoint at, double size, const std::string& text) {
        append_format(s_, "<text x=\"%.2f\" y=\"%.2f\" font-size=\"%.0f\" text-anchor=\"end\">%s</text>\n",
                      at.x, at.y, size, text.c_str());
    }

    std::string& s_;
};

}  // namespace

// Draws the ticks from `from_tick` to `to_tick` of a module. Events are walked from the beginning
// even for a later stretch, since a note heard in it may have been struck before it. `bars` may be
// null, and the bar lines are then worked out from the header.
std::string piano_roll_svg(const ModuleContents& contents, const std::string& name, uint64_t from_tick,
                           uint64_t to_tick, const std::vector<RollBar>* bars) {
    const OrkModule& m = contents.module;
    // The end is limited first and the start then to that end, so start <= end holds below and the
    // unsigned differences cannot wrap. A start past the music leaves an empty stretch at its end.
    const uint64_t end = std::min(to_tick, contents.end_tick);
    const uint64_t start = std::min(from_tick, end);
    // The notes that sound in the stretch, cut to it.
    std::vector<NoteSpan> notes;
    for (NoteSpan n : note_spans(contents.events, contents.end_tick)) {
        // A note with length must overlap the stretch, while one without length may also lie on
        // either edge. For 100 to 200, a note from 50 to 100 is left out, one from 50 to 101 is
        // cut to 100 to 101, and one from 100 to 100 stays.
        const bool inside =
            n.start == n.end ? n.start >= start && n.start <= end : n.end > start && n.start < end;
        if (!inside) continue;
        n.start = std::max(n.start, start);
        n.end = std::min(n.end, end);
        notes.push_back(n);
    }
    // Laid out from the cut notes, so the rows cover only the octaves heard in this stretch.
    const RollLayout l = roll_layout(m.ticks_per_second, start, end, notes);
    const double left = RollLayout::kLeft, top = RollLayout::kPlotTop;
    const double right = left + l.plot_width, bottom = l.plot_bottom();

    std::string s;
    // The viewBox equals the size, so one unit of the coordinates below is one pixel at normal
    // zoom.
    append_format(s,
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" "
                  "viewBox=\"0 0 %.0f %.0f\" font-family=\"sans-serif\">\n",
                  l.width, l.height, l.width, l.height);
    s += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";

    // Title and composer.
    const std::string title = m.title_offset != 0 ? m.title : name;
    s += format(R"(<text x="%.0f" y="20" font-size="16" font-weight="bold">)", left) + xml_text(title) +
         "</text>\n";
    if (m.composer_offset != 0)
        s += format(R"(<text x="%.0f" y="36" font-size="12">)", left) + xml_text(m.composer) + "</text>\n";

    // Rows: black keys shaded, a line under every C with its octave name.
    s += "<g>\n";
    // Appends to the same string `s`, so the rows land between the pieces written by hand around
    // them.
    SvgCanvas keys(s);
    draw_key_rows(l, left, right, keys);
    append_format(s,
                  "<rect x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" height=\"%.2f\" fill=\"none\" "
                  "stroke=\"#888888\" stroke-width=\"1\"/>\n",
                  left, top, l.plot_width, l.plot_height);
    s += "</g>\n";

    // Bar lines: where the caller says the bars begin (the score's bars as
    // written), else four quarters a bar. The header's ticks per quarter
    // drops the fraction of 60 * ticks_per_second / tempo; the exact quarter
    // keeps the lines on the music over a long piece.
    std::vector<std::pair<unsigned long long, double>> lines;  // bar number, tick
    double spacing = 0;                                        // ticks between bar lines, for the labels
    if (bars != nullptr) {
        for (const RollBar& b : *bars)
            if (b.tick >= start && b.tick <= end)
                lines.emplace_back(static_cast<unsigned long long>(b.number), static_cast<double>(b.tick));
        // The mean distance, as the score's bars may differ in length: lines at 0, 1920 and 3360
        // give 3360 / 2 = 1680.
        if (lines.size() > 1)
            spacing = (lines.back().second - lines.front().second) / static_cast<double>(lines.size() - 1);
    } else {
        // The fraction is restored only when the header's value is the truncated quotient;
        // otherwise the header's value stands. At 100 ticks a second and tempo 130 the header has
        // 46 and the exact quarter is 46.15, which over 100 bars makes a difference of about 61
        // ticks.
        double quarter = m.ticks_per_quarter;
        if (m.tempo != 0 && 60ull * m.ticks_per_second / m.tempo == m.ticks_per_quarter)
            quarter = 60.0 * m.ticks_per_second / m.tempo;
        const double bar = 4 * quarter;
        // A header with 0 ticks per quarter has no bars to draw, and dividing by it below would
        // fail.
        if (bar > 0) {
            // Keeps a line that lies exactly on the start or end of the stretch when the division
            // comes out a hair to the wrong side.
            const double eps = 1e-6;
            // Bar numbers count from the start of the music, whatever the stretch.
            const auto first = static_cast<uint64_t>(std::ceil(static_cast<double>(start) / bar - eps));
            const auto last = static_cast<uint64_t>(std::floor(static_cast<double>(end) / bar + eps));
            for (uint64_t k = first; k <= last; ++k) lines.emplace_back(k + 1, static_cast<double>(k) * bar);
            spacing = bar;
        }
    }
    if (!lines.empty()) {
        // A single line has no spacing and counts as having ample room. Both steps drive the loops
        // below, so they must be at least 1 for those to end.
        const double bar_pixels = spacing > 0 ? spacing * l.seconds_per_tick * l.pixels_per_second : 1e9;
        const auto line_step = static_cast<std::size_t>(spaced_step({1}, bar_pixels, 4));
        const auto label_step = static_cast<std::size_t>(spaced_step({1, 2, 4, 8, 16}, bar_pixels, 24));
        // Measures from the start of the stretch, which lies at the left edge of the plot.
        auto x_of = [&](double tick) {
            return left + (tick - static_cast<double>(start)) * l.seconds_per_tick * l.pixels_per_second;
        };
        s += "<g stroke=\"#999999\" stroke-width=\"1\">\n";
        for (std::size_t k = 0; k < lines.size(); k += line_step) {
            const double x = x_of(lines[k].second);
            append_format(s, "<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\"/>\n", x, top - 12, x,
                          bottom);
        }
        s += "</g>\n<g font-size=\"9\" fill=\"#666666\">\n";
        // Labels have a step of their own because a number needs more room than a line: 24 pixels
        // are asked for here, against 4 for the lines.
        for (std::size_t k = 0; k < lines.size(); k += label_step)
            append_format(s, "<text x=\"%.2f\" y=\"%.2f\">%llu</text>\n", x_of(lines[k].second) + 2, top - 4,
                          lines[k].first);
        s += "</g>\n";
    }

    // Seconds along the bottom.
    const double second_step = spaced_step({1, 2, 5, 10, 15, 30, 60, 120, 300, 600}, l.pixels_per_second, 40);
    const double start_seconds = static_cast<double>(start) * l.seconds_per_tick;
    s += "<g font-size=\"10\" text-anchor=\"middle\">\n";
    // Marks counted in whole steps; the steps are whole seconds, so each mark is exact.
    const double first_second = std::ceil(start_seconds / second_step) * second_step;
    auto mark = [&](uint64_t i) { return first_second + static_cast<double>(i) * second_step; };
    // Each mark is computed from its index, so no rounding error builds up. The 0.01 pixel of
    // slack keeps a mark that falls right on the plot's edge.
    for (uint64_t i = 0; (mark(i) - start_seconds) * l.pixels_per_second <= l.plot_width + 0.01; ++i) {
        const double t = mark(i);
        const double x = left + (t - start_seconds) * l.pixels_per_second;
        append_format(s, "<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" stroke=\"#333333\"/>\n", x,
                      bottom, x, bottom + 5);
        append_format(s, "<text x=\"%.2f\" y=\"%.2f\">%.0fs</text>\n", x, bottom + 17, t);
    }
    s += "</g>\n";

    // Notes.
    s += "<g>\n";
    for (const NoteSpan& n : notes) {
        const double x = l.x(n.start);
        // A pixel short at the end, so that a note struck again shows as two.
        const double w = std::max(1.0, l.x(n.end) - x - 1);
        // Channels are stored from 0 and shown from 1, in the tooltip here as in the legend below.
        append_format(s,
                      "<rect x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" height=\"%.2f\" fill=\"%s\" "
                      "fill-opacity=\"%.3f\"><title>channel %d %s velocity %u</title></rect>\n",
                      x, l.row_top(n.note), w, RollLayout::kKeyHeight, channel_colour(n.channel),
                      velocity_opacity(n.velocity), n.channel + 1, note_name(n.note).c_str(),
                      unsigned{n.velocity});
    }
    s += "</g>\n";

    // Markers: a flag with the value above the bar numbers.
    s += "<g font-size=\"9\">\n";
    // Markers are taken from the events, since note_spans keeps only notes. Both edges of the
    // stretch count as inside.
    for (const Event& e : contents.events) {
        if (e.kind != Event::Kind::controller || e.data1 != kMarkerController) continue;
        if (e.tick < start || e.tick > end) continue;
        const double x = l.x(e.tick);
        append_format(s, "<line x1=\"%.2f\" y1=\"42\" x2=\"%.2f\" y2=\"%.2f\" stroke=\"#cc0000\"/>\n", x, x,
                      top);
        append_format(s, "<path d=\"M %.2f 42 l 20 0 l -5 5 l 5 5 l -20 0 z\" fill=\"#cc0000\"/>\n", x);
        append_format(s, "<text x=\"%.2f\" y=\"51\" fill=\"#ffffff\">%u</text>\n", x + 1, unsigned{e.data2});
    }
    s += "</g>\n";

    // Legend of the channels that play notes, and what is wrong, if anything.
    bool has_notes[16] = {};
    for (const NoteSpan& n : notes) has_notes[n.channel] = true;
    // Moves on by one step for each channel listed, so the damage text, if there is one, follows
    // the last entry on the same line.
    double lx = left;
    const double ly = bottom + 34;
    s += "<g font-size=\"11\">\n";
    for (int c = 0; c < 16; ++c) {
        if (!has_notes[c]) continue;
        append_format(s, "<rect x=\"%.2f\" y=\"%.2f\" width=\"10\" height=\"10\" fill=\"%s\"/>\n", lx, ly,
                      channel_colour(c));
        append_format(s, "<text x=\"%.2f\" y=\"%.2f\">channel %d</text>\n", lx + 14, ly + 9, c + 1);
        lx += RollLayout::kLegendStep;
    }
    // The damage is escaped like a title, as it goes into the SVG as text.
    if (!contents.damage.empty())
        s += format(R"(<text x="%.2f" y="%.2f" fill="#cc0000">damaged: )", lx, ly + 9) +
             xml_text(contents.damage) + "</text>\n";
    s += "</g>\n</svg>\n";
    return s;
}

const char* voice_colour(int voice) {
    // Hues spread round the wheel, alternating light and dark so that
    // neighbouring voices never look alike; all readable on white.
    static const char* const kColours[16] = {
        "#1f5fbf", "#e6194b", "#3cb44b", "#f58231", "#911eb4", "#0fa5a5", "#c2a000", "#f032e6",
        "#7a4a12", "#6b8e23", "#000075", "#ff6f91", "#808080", "#00c0ff", "#800000", "#9a6324",
    };
    return kColours[voice & 15];
}

// A lane outside the table gets the plain name "drum" instead of an index out of range.
const char* drum_lane_name(int lane) {
    static const char* const kNames[kDrumLanes] = {"bass drum", "snare", "tom", "cymbal", "hi-hat"};
    return lane >= 0 && lane < kDrumLanes ? kNames[lane] : "drum";
}

// Starts from roll_layout with the pitched notes alone, so drums do not widen the range of rows.
// Pitches are clamped to 0 to 127 before they are narrowed to a byte, where 300 would otherwise
// turn into 44.
RollLayout picture_layout(const RollPicture& p) {
    std::vector<NoteSpan> spans;
    for (const RollNote& n : p.notes)
        if (n.drum < 0)
            spans.push_back({static_cast<uint8_t>(n.voice & 15),
                             static_cast<uint8_t>(std::clamp(n.pitch, 0, 127)), n.velocity, n.start, n.end});
    RollLayout l = roll_layout(p.ticks_per_second, 0, p.end_tick, spans);
    const bool drums =
        std::any_of(p.notes.begin(), p.notes.end(), [](const RollNote& n) { return n.drum >= 0; });
    int voices = 0;
    for (const std::string& name : p.voice_names) voices += name.empty() ? 0 : 1;
    const double legend = voices * RollLayout::kLegendStep;
    // Replaces the width from roll_layout, which allowed for a legend of the channels that have
    // notes; here the legend has one entry for each voice with a name, whether it plays or not.
    l.width = std::ceil(RollLayout::kLeft + std::max(l.plot_width, legend) + RollLayout::kRight);
    // One drum is enough to add the full set of lanes. Only the total height grows; plot_height
    // still covers just the pitched rows.
    if (drums) l.height += kDrumLanes * kDrumLaneHeight;
    return l;
}

// The canvas writes straight into `s`, so draw_roll has to run after the background, which would
// cover the marks otherwise, and before the closing tag.
std::string piano_roll_svg(const RollPicture& p) {
    const RollLayout l = picture_layout(p);
    std::string s;
    append_format(s,
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" "
                  "viewBox=\"0 0 %.0f %.0f\" font-family=\"sans-serif\">\n",
                  l.width, l.height, l.width, l.height);
    // The percent signs are doubled because this text passes through format, unlike the plain
    // string in the module's version above.
    s += format("<rect width=\"100%%\" height=\"100%%\" fill=\"%s\"/>\n", hex(roll_ink::kBackground).c_str());
    SvgCanvas canvas(s);
    draw_roll(p, l, canvas);
    s += "</svg>\n";
    return s;
}

}  // namespace fm
