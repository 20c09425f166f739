// The score's roll as the marks it is drawn with, in drawing order, with
// every place and colour worked out here once: the SVG and the PNG are two
// writers of the same marks.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "modules/piano_roll.h"

namespace fm {

// Colours as 0xRRGGBB and text sizes in pixels, for every writer.
namespace roll_ink {
inline constexpr uint32_t kBackground = 0xffffff;
inline constexpr uint32_t kText = 0x000000;
inline constexpr uint32_t kBlackKey = 0xeeeeee;
inline constexpr uint32_t kOctaveLine = 0xbbbbbb;
inline constexpr uint32_t kLanes[2] = {0xf4f1ea, 0xebe6da};
inline constexpr uint32_t kFrame = 0x888888;
inline constexpr uint32_t kBarLine = 0x999999;
inline constexpr uint32_t kEndLine = 0x555555;
inline constexpr uint32_t kBarNumber = 0x666666;
inline constexpr uint32_t kSecondTick = 0x333333;
inline constexpr uint32_t kMarker = 0xcc0000;
inline constexpr uint32_t kMarkerText = 0xffffff;
inline constexpr double kTitleSize = 16, kComposerSize = 12, kKeyNameSize = 9, kLaneNameSize = 8;
inline constexpr double kBarNumberSize = 9, kSecondSize = 10, kMarkerSize = 9, kLegendSize = 11;
// A marker's flag: kFlagWidth across, kFlagHeight down, notched kFlagNotch deep.
inline constexpr double kFlagWidth = 20, kFlagHeight = 10, kFlagNotch = 5;
inline constexpr double kSwatch = 10;  // a legend entry's square
}  // namespace roll_ink

// A voice colour from voice_colour() as 0xRRGGBB.
uint32_t voice_rgb(int voice);

struct RollPoint {
    double x = 0, y = 0;
};
struct RollBox {
    double x = 0, y = 0, width = 0, height = 0;
};

// Takes the marks; each writer draws them its way. Texts are given by
// their baseline's start, except where a mark says it is right-aligned or
// centred on its point.
class RollCanvas {
public:
    // The groups of marks, in the order they come.
    enum class Part { keys, bar_lines, bar_numbers, seconds, notes, markers, legend };
    virtual ~RollCanvas() = default;
    virtual void begin(Part) {}
    virtual void end(Part) {}
    virtual void heading(RollPoint at, const std::string& text, bool title) = 0;  // else the composer
    virtual void black_key(const RollBox& row) = 0;
    // The line under a C from `left` to `right`, its name right-aligned at `label`.
    virtual void octave(double left, double right, double y, RollPoint label, int note) = 0;
    // A drum lane's band, its name right-aligned at `label`.
    virtual void drum_lane(int lane, const RollBox& band, RollPoint label) = 0;
    virtual void frame(const RollBox& box) = 0;
    virtual void bar_line(int number, double x, double top, double bottom) = 0;
    virtual void end_line(double x, double top, double bottom) = 0;
    virtual void bar_number(RollPoint at, int number) = 0;
    // A tick from `top` to `bottom`, its label centred on `label`.
    virtual void second(double x, double top, double bottom, RollPoint label, double seconds) = 0;
    virtual void note(const RollBox& box, const RollNote& n, const std::string& voice) = 0;
    // A diamond reaching `radius` from `centre` each way.
    virtual void drum(RollPoint centre, double radius, const RollNote& n, const std::string& voice) = 0;
    // A line from `flag_top` down to `bottom` with the flag at its top.
    virtual void marker(double x, double flag_top, double bottom, RollPoint label, int value) = 0;
    virtual void legend(const RollBox& swatch, RollPoint label, int voice, const std::string& name) = 0;
};

// The first step from `steps` at which marks stand at least `min_pixels`
// apart; past the table, its largest step doubled until they do.
double spaced_step(std::initializer_list<double> steps, double pixels_per_unit, double min_pixels);

// The keyboard's rows, black keys shaded, a line under every C with its
// octave's name; the module's roll draws them too.
void draw_key_rows(const RollLayout& layout, double left, double right, RollCanvas& canvas);
// All of `picture` in its layout (picture_layout(picture)).
void draw_roll(const RollPicture& picture, const RollLayout& layout, RollCanvas& canvas);

}  // namespace fm
