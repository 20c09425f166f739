/*
 * Turns the counts gathered while a song was read and arranged into plain sentences, one kind of
 * loss at a time, and leaves out a kind whose count is zero. loss_lines sets the order and writes
 * most kinds itself; bend_lines adds the pitch bends and names the large ones by reach, length and
 * bar. Nothing here changes the song or the report, so the counts must be complete before the
 * call: import_midi fills in the side switches first. The named bends and the named bar ranges are
 * both capped, which keeps the text short for a busy file.
 */
#include "importers/midi/loss_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "importers/midi/midi_import.h"
#include "importers/midi/pan_sides.h"
#include "importers/midi/quantiser.h"

namespace midi_import {
namespace {

// Large bends past the twelfth are summed up in a closing line: of 15, 12 are described and the
// line speaks of 3 more.
constexpr std::size_t kNamedBends = 12;
// A limit on ranges, not on bars: "3-4" uses up one of the sixteen.
constexpr std::size_t kNamedRanges = 16;

// Null stands for a number without a name here. loss_lines then prints the bare number, so a new
// caller has to test for null too.
const char* controller_name(int number) {
    switch (number) {
        case 0: return "bank select";
        case 1: return "modulation";
        case 2: return "breath";
        case 4: return "foot controller";
        case 5: return "portamento time";
        case 32: return "bank select, fine";
        case 65: return "portamento";
        case 66: return "sostenuto";
        case 67: return "soft pedal";
        case 71: return "resonance";
        case 72: return "release time";
        case 73: return "attack time";
        case 74: return "brightness";
        case 91: return "reverb";
        case 93: return "chorus";
        case 121: return "reset all controllers";
        default: return nullptr;
    }
}

// Zero takes the plural: "0 bends", "1 bend", "2 bends".
std::string count(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Bar starts are counted from the origin, so the tick is turned into units and the origin taken
// off before comparing. The walk ends at the last bar starting at or before that time: a time on a
// bar line belongs to the new bar, and one past the end to the last bar.
std::string bar_of(uint32_t tick, const MidiSong& song, const std::vector<Bar>& bars, uint32_t origin) {
    const double units = ticks_to_units(tick, song.division) - origin;
    std::size_t b = 0;
    while (b + 1 < bars.size() && bars[b + 1].start <= units) ++b;
    return "bar " + std::to_string(b + 1);
}

// "bars 3-4, 9" for the bars holding the given times.
std::string bar_ranges(std::vector<uint32_t> times, const std::vector<Bar>& bars) {
    std::vector<std::size_t> numbers;
    // Sorting touches the function's own copy of the times. In ascending order b never has to step
    // back, and times in one bar arrive side by side, which the check against the last number
    // relies on.
    std::sort(times.begin(), times.end());
    std::size_t b = 0;
    for (uint32_t t : times) {
        while (b + 1 < bars.size() && bars[b + 1].start <= t) ++b;
        if (numbers.empty() || numbers.back() != b + 1) numbers.push_back(b + 1);
    }
    std::string s = numbers.size() == 1 ? "bar " : "bars ";
    std::size_t ranges = 0;
    for (std::size_t i = 0; i < numbers.size();) {
        // Counted before the test, so sixteen ranges are written and a seventeenth gives way to
        // the remainder, which is given in bars.
        if (++ranges > kNamedRanges) {
            s += " and " + std::to_string(numbers.size() - i) + " bars more";
            break;
        }
        // j runs to the end of the unbroken run that begins at i. For 3, 4, 9 the first pass goes
        // from i = 0 to j = 1 and writes "3-4"; the next starts at i = 2 and writes ", 9".
        std::size_t j = i;
        while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) ++j;
        if (i) s += ", ";
        s += std::to_string(numbers[i]);
        if (j > i) s += "-" + std::to_string(numbers[j]);
        i = j + 1;
    }
    return s;
}

// A file whose bend messages stayed at the centre still gets the summary line, with 0 bends;
// without any message nothing is added.
void bend_lines(const MidiSong& song, const std::vector<Bar>& bars, uint32_t origin,
                std::vector<std::string>& out) {
    const PerformanceEvents& p = song.performance;
    if (p.bend_messages == 0) return;
    // Pointers into the song's own list, good for as long as that list is not changed.
    std::vector<const Bend*> large;
    for (const Bend& b : p.bends)
        if (large_bend(b, song.division)) large.push_back(&b);
    out.push_back("pitch bend, not carried: " + count(p.bend_messages, "message", "messages") + ", " +
                  count(p.bends.size(), "bend", "bends") + " from the centre: " +
                  std::to_string(large.size()) + " large (over a semitone, held a thirty-second or more), " +
                  std::to_string(p.bends.size() - large.size()) + " small left out");
    for (std::size_t i = 0; i < large.size() && i < kNamedBends; ++i) {
        const Bend& b = *large[i];
        char text[160];
        std::snprintf(text, sizeof text, "a bend %s %.2f semitones held %.2f beats in %s (MIDI channel %d)",
                      b.semitones < 0 ? "down" : "up", std::fabs(b.semitones),
                      static_cast<double>(b.held_ticks) / song.division,
                      bar_of(b.tick, song, bars, origin).c_str(), b.channel + 1);
        out.emplace_back(text);
    }
    if (large.size() > kNamedBends)
        out.push_back("and " + count(large.size() - kNamedBends, "large bend", "large bends") + " more");
}

}  // namespace

// The reach must be more than a semitone, while the length may be exactly a thirty-second, an
// eighth of a quarter. Multiplying instead of dividing avoids rounding: at 96 ticks a quarter, 12
// ticks give 96 and pass, 11 give 88 and do not.
bool large_bend(const Bend& b, uint32_t division) {
    return std::fabs(b.semitones) > kLargeBend && b.held_ticks * 8 >= division;
}

std::vector<std::string> loss_lines(const MidiSong& song, const ImportReport& r, const std::vector<Bar>& bars,
                                    uint32_t origin) {
    const PerformanceEvents& p = song.performance;
    std::vector<std::string> out;
    if (r.dropped_polyphony)
        out.push_back("dropped for polyphony: " + count(r.dropped_polyphony, "note", "notes") + " in " +
                      bar_ranges(r.dropped_at, bars) +
                      "; held notes ended early first, then the quietest new inner notes gave way, and "
                      "the highest and lowest lines stayed");
    if (r.flams)
        out.push_back("drum hits of one sound within a thirty-second merged: " + std::to_string(r.flams));
    if (r.merged) out.push_back("doublings written once: " + std::to_string(r.merged));
    if (r.cut_short) out.push_back("notes shortened to free a voice: " + std::to_string(r.cut_short));
    if (r.moved_octaves)
        out.push_back("notes moved by octaves into the key's eight octaves: " +
                      std::to_string(r.moved_octaves));
    bend_lines(song, bars, origin, out);
    if (p.pedal_presses)
        out.push_back(
            "sustain pedal, carried as longer notes: " + count(p.pedal_presses, "press", "presses") + ", " +
            count(p.pedal_notes, "note", "notes") + " held on");
    if (p.restruck)
        out.push_back("notes struck again while sounding: " + std::to_string(p.restruck) +
                      " (each ends at the new stroke, which sounds as long as the longer)");
    if (p.pan_moves)
        out.push_back("pan: " + count(p.pan_moves, "move", "moves") + ", carried as " +
                      count(r.side_switches, "side switch", "side switches") + " [X=] (L at " +
                      std::to_string(kLeftPan) + " or less, R at " + std::to_string(kRightPan) +
                      " or more, held a bar); the rest not carried");
    if (p.drum_programs)
        out.push_back("program changes on the drum channel, not carried (the standard kit plays): " +
                      std::to_string(p.drum_programs));
    // The map is ordered, so the controllers come out by ascending number. Number 121 is listed
    // although the pairing also acts on it.
    for (auto [number, n] : p.controllers) {
        const char* name = controller_name(number);
        out.push_back("controller " + std::to_string(number) + (name ? std::string(" (") + name + ")" : "") +
                      ", not carried: " + count(n, "message", "messages"));
    }
    if (p.aftertouch) out.push_back("aftertouch, not carried: " + count(p.aftertouch, "message", "messages"));
    if (p.system_exclusive)
        out.push_back("system exclusive, not carried: " + count(p.system_exclusive, "message", "messages"));
    return out;
}

}  // namespace midi_import
