/*
 * Turns each note's pan into a side and marks, per output channel, the notes where that side
 * changes. The onsets of all voices on a channel are sorted by start and cut into runs of one
 * side; a run too short to be steady takes the side held before it. Onset keeps pointers into the
 * voices' note vectors, so these must not be resized while choose_sides works.
 */
#include "importers/midi/pan_sides.h"

#include <algorithm>
#include <map>

namespace midi_import {
namespace {

struct Onset {
    uint32_t start, end;
    char side;
    PlacedNote* note;
};

struct Run {
    std::size_t first, last;  // indexes of onsets
    char side;
    bool steady;
};

std::vector<Run> runs_of(const std::vector<Onset>& onsets) {
    std::vector<Run> runs;
    for (std::size_t i = 0; i < onsets.size(); ++i) {
        if (runs.empty() || runs.back().side != onsets[i].side) runs.push_back({i, i, onsets[i].side, false});
        runs.back().last = i;
    }
    uint32_t latest = 0;
    for (Run& r : runs) {
        latest = 0;
        for (std::size_t i = r.first; i <= r.last; ++i) latest = std::max(latest, onsets[i].end);
        // Measured from the run's first start to its latest end: from 0 to 1920 is steady, from 0
        // to 1919 is not. A channel with a single run is steady however short.
        r.steady = runs.size() == 1 || latest - onsets[r.first].start >= kSteadySide;
    }
    return runs;
}

}  // namespace

char side_of_pan(int pan) { return pan <= kLeftPan ? 'L' : pan >= kRightPan ? 'R' : 'B'; }

std::size_t choose_sides(std::vector<VoicePlan>& voices) {
    // The side belongs to the output channel, which all its voices share.
    std::map<int, std::vector<Onset>> by_channel;
    for (VoicePlan& v : voices)
        for (PlacedNote& n : v.notes) {
            n.side = 0;
            by_channel[v.channel].push_back({n.start, n.end, side_of_pan(n.pan), &n});
        }
    std::size_t switches = 0;
    for (auto& [channel, onsets] : by_channel) {
        std::stable_sort(onsets.begin(), onsets.end(),
                         [](const Onset& a, const Onset& b) { return a.start < b.start; });
        std::vector<Run> runs = runs_of(onsets);
        // A passing side takes the steady one before it, or at the start the
        // first steady one.
        char held = 0;
        for (const Run& r : runs)
            if (r.steady) {
                held = r.side;
                break;
            }
        if (!held) held = 'B';
        // A channel is taken to begin on both sides, so one that stays in the middle gets no mark.
        char current = 'B';
        for (const Run& r : runs) {
            if (r.steady) held = r.side;
            if (held == current) continue;
            onsets[r.first].note->side = held;
            current = held;
            ++switches;
        }
    }
    return switches;
}

}  // namespace midi_import
