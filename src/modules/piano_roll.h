// A piano-roll picture of a module as SVG: time across, pitch up, one
// colour per channel, velocity as opacity, markers as flags above the notes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "modules/module_listing.h"

namespace fm {

// A sounding note: from its note-on to the note-off of the same note on the
// same channel, a new note-on of it there, or the end of the music.
struct NoteSpan {
    uint8_t channel = 0;  // 0..15
    uint8_t note = 0;
    uint8_t velocity = 0;
    uint64_t start = 0, end = 0;  // ticks
    bool operator==(const NoteSpan&) const = default;
};
std::vector<NoteSpan> note_spans(const std::vector<Event>& events, uint64_t end_tick);

// Where things go. Rows run from the C below the lowest note to the B above
// the highest (C4 to B4 when there are no notes), one kKeyHeight each, the
// highest at kPlotTop. Time runs from x = kLeft at `start_tick`, at
// kMaxPixelsPerSecond unless the stretch is longer than kMaxPlotWidth
// allows; the plot is at least one second wide.
struct RollLayout {
    static constexpr double kLeft = 56;
    static constexpr double kRight = 24;
    static constexpr double kPlotTop = 76;
    static constexpr double kKeyHeight = 8;
    static constexpr double kMaxPixelsPerSecond = 100;
    static constexpr double kMaxPlotWidth = 12000;
    static constexpr double kBelowPlot = 60;  // time labels and legend
    static constexpr double kLegendStep = 84;

    // A tick's length as the player times it: the timer's divisor over its rate.
    double seconds_per_tick = 1;
    uint64_t start_tick = 0, end_tick = 0;
    int lowest_note = 60, highest_note = 71;
    double pixels_per_second = kMaxPixelsPerSecond;
    double plot_width = 0, plot_height = 0, width = 0, height = 0;

    double x(uint64_t tick) const {
        const double ticks = static_cast<double>(tick) - static_cast<double>(start_tick);
        return kLeft + ticks * seconds_per_tick * pixels_per_second;
    }
    double row_top(int note) const { return kPlotTop + (highest_note - note) * kKeyHeight; }
    double plot_bottom() const { return kPlotTop + plot_height; }
};
RollLayout roll_layout(uint16_t ticks_per_second, uint64_t start_tick, uint64_t end_tick,
                       const std::vector<NoteSpan>& notes);

// Channel colours, "#rrggbb", for channels 0..15.
const char* channel_colour(int channel);
// A note's fill opacity: 0.2 at the quietest, 1 at velocity 127.
double velocity_opacity(uint8_t velocity);

struct RollBar;
// The picture of the ticks from `from_tick` to `to_tick` (both cut to the
// music); `name` stands in for a missing title. Bar lines where `bars`
// says (the score's bars as written), else every four quarters.
std::string piano_roll_svg(const ModuleContents& contents, const std::string& name, uint64_t from_tick = 0,
                           uint64_t to_tick = UINT64_MAX, const std::vector<RollBar>* bars = nullptr);

// The score's own roll: notes by voice, the bars where the time signatures
// and tempo switches put them, drums as marks on lanes of their own below
// the keys. Times are module ticks, so that the picture keeps the seconds
// of the module.
struct RollNote {
    int voice = 0;  // 0 for M1; its colour
    int pitch = 60;
    int drum = -1;  // 0 bass drum .. 4 hi-hat: drawn on its lane; -1 a melody note
    uint8_t velocity = 64;
    uint64_t start = 0, end = 0;
};
struct RollBar {
    int number = 1;
    uint64_t tick = 0;
};
struct RollPicture {
    std::string title, composer;
    uint16_t ticks_per_second = 96;
    uint64_t end_tick = 0;
    std::vector<RollNote> notes;
    std::vector<RollBar> bars;                      // in time order
    std::vector<std::pair<uint64_t, int>> markers;  // tick, value
    std::vector<std::string> voice_names;           // by voice; empty for a voice not shown
};
inline constexpr int kDrumLanes = 5;
inline constexpr double kDrumLaneHeight = 12;
// Sixteen colours told apart on white, one per voice.
const char* voice_colour(int voice);
const char* drum_lane_name(int lane);
// The x of a tick in `picture`'s own layout (the same as in the SVG).
RollLayout picture_layout(const RollPicture& picture);
std::string piano_roll_svg(const RollPicture& picture);

}  // namespace fm
