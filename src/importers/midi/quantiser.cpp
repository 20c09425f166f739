/*
 * Moves MIDI notes onto a grid of 480 units to a quarter. `quantise` first has `choose_grid`
 * measure how well the onsets sit on two candidate grids, then snaps both ends of each note to the
 * chosen one. Note ends have no say in the choice.
 */
#include "importers/midi/quantiser.h"

#include <algorithm>
#include <cmath>

namespace midi_import {
namespace {

double nearest_multiple(double value, uint32_t step) { return std::round(value / step) * step; }

// What share of the onsets lie within a tick of the grid, and how many lie
// there only through its triplet points.
struct Fit {
    double on_grid = 0;
    std::size_t triplet_only = 0;
};

Fit fit(const MidiSong& song, const Grid& grid) {
    Fit f;
    if (song.notes.empty()) {
        f.on_grid = 1;
        return f;
    }
    // One file tick in units, but at least 1: a division of 96 allows 5 units, 960 allows 1.
    const double tolerance = std::max(1.0, 480.0 / song.division);
    std::size_t hits = 0;
    for (const MidiNote& n : song.notes) {
        const double u = ticks_to_units(n.on, song.division);
        const bool straight = std::fabs(u - nearest_multiple(u, grid.straight)) <= tolerance;
        const bool triplet = grid.triplet && std::fabs(u - nearest_multiple(u, grid.triplet)) <= tolerance;
        if (straight || triplet) ++hits;
        if (triplet && !straight) ++f.triplet_only;
    }
    f.on_grid = static_cast<double>(hits) / static_cast<double>(song.notes.size());
    return f;
}

}  // namespace

std::string Grid::name() const {
    std::string s = straight == 120  ? "sixteenths"
                    : straight == 60 ? "thirty-seconds"
                                     : std::to_string(straight) + " units";
    if (triplet == 160) s += " and eighth triplets";
    if (triplet == 80) s += " and sixteenth triplets";
    return s;
}

double ticks_to_units(uint32_t tick, uint32_t division) {
    return static_cast<double>(tick) * kQuarter / static_cast<double>(division);
}

// Takes the first level that holds 97 % of the onsets, else the finer one. A song without notes
// counts as fitting and gets steps of 120 and 160.
Grid choose_grid(const MidiSong& song) {
    static constexpr Grid kLevels[] = {{120, 160}, {60, 80}};
    Grid chosen = kLevels[1];
    for (const Grid& g : kLevels) {
        if (fit(song, g).on_grid >= 0.97) {
            chosen = g;
            break;
        }
    }
    // Triplet points that almost no onset uses only pull stray onsets
    // away from the straight grid.
    const Fit f = fit(song, chosen);
    // Of 1000 notes at least 5 must need the triplets; in a song of 100, a single one keeps them.
    if (static_cast<double>(f.triplet_only) < 0.005 * static_cast<double>(song.notes.size()))
        chosen.triplet = 0;
    return chosen;
}

uint32_t snap(double units, const Grid& grid) {
    if (units <= 0) return 0;
    const double s = nearest_multiple(units, grid.straight);
    double best = s;
    if (grid.triplet) {
        const double t = nearest_multiple(units, grid.triplet);
        // A tie goes to the straight step: 140 lies 20 from both 120 and 160 and becomes 120.
        if (std::fabs(t - units) < std::fabs(s - units)) best = t;
    }
    return static_cast<uint32_t>(best);
}

Quantised quantise(const MidiSong& song) {
    Quantised q;
    q.grid = choose_grid(song);
    q.notes.reserve(song.notes.size());
    for (std::size_t i = 0; i < song.notes.size(); ++i) {
        const MidiNote& n = song.notes[i];
        const double on = ticks_to_units(n.on, song.division);
        GridNote g;
        g.source = i;
        g.start = snap(on, q.grid);
        g.end = snap(ticks_to_units(n.off, song.division), q.grid);
        // Both ends can snap to one point. The note then gets one step of the grid its start lies
        // on: with steps of 120 and 160, a start at 480 ends at 600 and one at 160 ends at 320.
        if (g.end <= g.start) {
            const bool straight = g.start % q.grid.straight == 0;
            g.end = g.start + (straight || !q.grid.triplet ? q.grid.straight : q.grid.triplet);
        }
        q.largest_shift = std::max(q.largest_shift, std::fabs(on - g.start));
        q.end = std::max(q.end, g.end);
        q.notes.push_back(g);
    }
    return q;
}

}  // namespace midi_import
