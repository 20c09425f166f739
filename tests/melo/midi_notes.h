// The notes of a Standard MIDI File as midicsv reads it: onset, length and
// key in ticks of 480 to a quarter, drums (channel 10) apart from pitches.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "melo_run.h"

namespace melo::testing {

// Turns a MIDI file into sorted notes by running midicsv and pairing its note-on and note-off
// lines, then compares two such lists. midi_notes and expect_same_notes share one ordering over
// all four fields, which the set differences rely on. Mismatches are recorded as test failures
// without stopping the caller.
struct MidiNote {
    int64_t start = 0, length = 0;
    int key = 0;
    bool drum = false;
    bool operator<(const MidiNote& o) const {
        return std::tie(start, length, key, drum) < std::tie(o.start, o.length, o.key, o.drum);
    }
};

inline std::vector<MidiNote> midi_notes(const std::string& dir, const std::string& file) {
    const RunResult r = melodine::testing::run_binary("/usr/bin/midicsv", {file}, dir);
    EXPECT_EQ(r.status, 0) << "midicsv " << file << ": " << r.err;
    int64_t division = 480;
    std::map<std::tuple<int, int, int>, int64_t> sounding;  // track, channel, key -> onset
    std::vector<MidiNote> notes;
    for (const std::string& line : lines_of(r.out)) {
        std::vector<std::string> f;
        std::stringstream ss(line);
        for (std::string item; std::getline(ss, item, ',');)
            f.push_back(item.substr(item.find_first_not_of(' ')));
        if (f.size() >= 6 && f[2] == "Header") division = std::stoll(f[5]);
        // The indexes up to f[5] below need six fields, so shorter lines are passed over.
        if (f.size() < 6 || (f[2] != "Note_on_c" && f[2] != "Note_off_c")) continue;
        // Rescales to 480 a quarter in whole numbers: with a division of 96, tick 48 becomes 240.
        const int64_t t = std::stoll(f[1]) * 480 / division;
        const auto key = std::tuple{std::stoi(f[0]), std::stoi(f[3]), std::stoi(f[4])};
        // A note-on of velocity 0 counts as a note-off, as MIDI defines it.
        if (f[2] == "Note_on_c" && std::stoi(f[5]) > 0) {
            sounding[key] = t;
        } else if (const auto it = sounding.find(key); it != sounding.end()) {
            // midicsv counts channels from 0, so 9 is channel 10.
            notes.push_back({it->second, t - it->second, std::get<2>(key), std::get<1>(key) == 9});
            sounding.erase(it);
        }
    }
    std::sort(notes.begin(), notes.end());
    return notes;
}

inline std::string describe(const MidiNote& n) {
    return std::to_string(n.start) + "+" + std::to_string(n.length) + (n.drum ? " drum " : " key ") +
           std::to_string(n.key);
}

// The two lists as sets of notes, the other's moved by `onset` and `length`
// ticks first; the differences named.
inline void expect_same_notes(const std::vector<MidiNote>& ours, std::vector<MidiNote> theirs, int onset,
                              int length, const std::string& who) {
    // With onset 1 and length -1, a note 481+479 becomes 480+480.
    for (MidiNote& n : theirs) n.start -= onset, n.length -= length;
    std::sort(theirs.begin(), theirs.end());
    std::vector<MidiNote> missing, extra;
    // Repeated notes count: one held twice in ours and once in theirs is missing once.
    std::set_difference(ours.begin(), ours.end(), theirs.begin(), theirs.end(), std::back_inserter(missing));
    std::set_difference(theirs.begin(), theirs.end(), ours.begin(), ours.end(), std::back_inserter(extra));
    // Two empty lists would otherwise pass as equal.
    EXPECT_FALSE(ours.empty()) << who;
    EXPECT_EQ(ours.size(), theirs.size()) << who;
    // Names at most five notes, to keep a large mismatch readable.
    for (std::size_t i = 0; i < std::min<std::size_t>(missing.size(), 5); ++i)
        ADD_FAILURE() << who << " lacks " << describe(missing[i]);
    for (std::size_t i = 0; i < std::min<std::size_t>(extra.size(), 5); ++i)
        ADD_FAILURE() << who << " adds " << describe(extra[i]);
}

}  // namespace melo::testing
