#include "importers/midi/timeline.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace midi_import {
namespace {

constexpr double kTempoDrift = 0.03;  // seconds
constexpr double kSameTempo = 0.01;   // beats a minute

constexpr std::array<Meter, 7> kMeters = {{{1, 4}, {2, 4}, {3, 4}, {4, 4}, {3, 8}, {6, 8}, {9, 8}}};

std::string meter_text(const Meter& m) {
    return std::to_string(m.numerator) + "/" + std::to_string(m.denominator);
}

// A meter of the file, in force from `start` (units).
struct Segment {
    uint32_t start;
    Meter meter;
};

}  // namespace

bool meter_supported(const Meter& m) { return std::find(kMeters.begin(), kMeters.end(), m) != kMeters.end(); }

Meter written_meter(const Meter& m) {
    if (meter_supported(m)) return m;
    for (const Meter& k : kMeters)
        if (k.length() == m.length() && k.denominator == m.denominator) return k;
    for (const Meter& k : kMeters)
        if (k.length() == m.length()) return k;
    return m;
}

Timeline build_timeline(const MidiSong& song, const Grid& grid, uint32_t first_onset, uint32_t end) {
    Timeline t;
    // The meters as written, each from a point on the grid.
    std::vector<Segment> segments{{0, {4, 4}}};
    for (const MeterChange& c : song.meters) {
        const uint32_t at = snap(ticks_to_units(c.tick, song.division), grid);
        Meter m{c.numerator, c.denominator};
        if (m.numerator < 1 || m.length() < 240) m = {4, 4};
        const Meter w = written_meter(m);
        if (!(w == m))
            t.notes.push_back("time signature " + meter_text(m) + " is written as " + meter_text(w));
        else if (!meter_supported(m))
            t.notes.push_back("time signature " + meter_text(m) +
                              " has no switch: its bars are written whole, each with '%'");
        if (at <= segments.back().start)
            segments.back().meter = w;
        else if (!(segments.back().meter == w))
            segments.push_back({at, w});
    }
    // Bars in file units, up to the end of the music.
    std::vector<Bar> bars;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const uint32_t seg_end = i + 1 < segments.size() ? segments[i + 1].start : UINT32_MAX;
        const uint32_t length = segments[i].meter.length();
        for (uint32_t s = segments[i].start; s < seg_end && s < std::max(end, 1u); s += length) {
            Bar b;
            b.start = b.nominal = s;
            b.end = std::min(s + length, seg_end);
            b.meter = segments[i].meter;
            b.partial = b.end - b.start < length;
            bars.push_back(b);
        }
    }
    if (bars.empty()) bars.push_back({0, 1920, 0, 0, {4, 4}, false, 0});
    // Leading silence goes; the bar the music starts in becomes a pickup
    // from the beat of the first onset.
    const std::size_t first =
        static_cast<std::size_t>(std::upper_bound(bars.begin(), bars.end(), first_onset,
                                                  [](uint32_t v, const Bar& b) { return v < b.end; }) -
                                 bars.begin());
    const std::size_t first_bar = std::min(first, bars.size() - 1);
    Bar& opening = bars[first_bar];
    const uint32_t beat = opening.meter.denominator == 8 ? 240 : 480;
    const uint32_t pickup =
        std::max(opening.start, opening.nominal + (first_onset - opening.nominal) / beat * beat);
    t.origin = first_onset >= opening.end ? opening.start : pickup;
    opening.start = t.origin;
    opening.partial = opening.end - opening.start < opening.meter.length();
    bars.erase(bars.begin(), bars.begin() + static_cast<std::ptrdiff_t>(first_bar));

    // Tempo: each bar gets the tempo that gives it the length in seconds it
    // has in the file, so that ramps and changes within a bar keep the
    // music's clock. A switch is written only where the tempo moves by a
    // beat a minute or more, or where the file's tempo moves at all and
    // the score would drift kTempoDrift seconds off the file's clock: a
    // steady fractional tempo (140.06) stays one, drifting 0.04 %.
    auto seconds_at = [&](double units) {
        double t = 0, at = 0, usec = 500000;
        for (const TempoChange& c : song.tempos) {
            const double u = ticks_to_units(c.tick, song.division);
            if (u >= units) break;
            t += (u - at) / kQuarter * usec / 1e6;
            at = u, usec = c.usec_per_quarter;
        }
        return t + (units - at) / kQuarter * usec / 1e6;
    };
    auto clamp_tempo = [&](double bpm) {
        const int c = std::clamp(static_cast<int>(std::lround(bpm)), 50, 240);
        if (std::lround(bpm) < 50 || std::lround(bpm) > 240)
            t.notes.push_back("tempo " + std::to_string(std::lround(bpm)) +
                              " is out of range and is written as " + std::to_string(c));
        return c;
    };
    double written = 0;  // seconds of the score so far
    const double start_seconds = seconds_at(bars.front().start);
    int current = 0;
    double last_own = 0;  // the file's tempo over the bar before
    for (std::size_t i = 0; i < bars.size(); ++i) {
        Bar& bar = bars[i];
        const double beats = static_cast<double>(bar.end - bar.start) / kQuarter;
        const double real_end = seconds_at(bar.end) - start_seconds;
        const double wanted = real_end - written;  // seconds this bar should last
        const double ideal = wanted > 0 ? beats * 60 / wanted : 240;
        const double seconds = seconds_at(bar.end) - seconds_at(bar.start);
        const double own = seconds > 0 ? beats * 60 / seconds : 240;
        if (i == 0) {
            current = t.opening_tempo = clamp_tempo(ideal);
        } else {
            const double drift = written + beats * 60 / current - real_end;
            // Off the clock matters where the file's tempo moves or the
            // score's is not the file's; a steady tempo within half a beat
            // a minute of the score's never moves it.
            const bool moves = std::fabs(own - last_own) > kSameTempo || std::fabs(own - current) >= 0.5;
            const bool off_clock = moves && std::fabs(drift) > kTempoDrift;
            if (std::fabs(own - current) >= 1.0 || off_clock) {
                const int c = clamp_tempo(off_clock ? ideal : own);
                if (c != current) bar.tempo = current = c;
            }
        }
        last_own = own;
        written += beats * 60 / current;
    }
    for (Bar& b : bars) {
        b.phase = b.start - b.nominal;
        b.start -= t.origin;
        b.end -= t.origin;
    }
    t.bars = std::move(bars);
    return t;
}

}  // namespace midi_import
