// MIDI files made from known note lists go through `melo import`, then the
// real compiler; the module's notes, read back in score units, must be the
// lists' notes: every pitch, onset and length.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "importers/midi/drum_map.h"
#include "gm_stand_ins.h"
#include "import_song.h"
#include "midi_builder.h"
#include "modules/module_notes.h"
#include "modules/module_reader.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace {

using melodine::testing::binary_path;
using melodine::testing::run_binary;
using melodine::testing::TempDir;
using midi_import::testing::import_song;
using midi_import::testing::ImportRun;
using midi_import::testing::Meter;
using midi_import::testing::Note;
using midi_import::testing::Song;
using midi_import::testing::Tempo;
using midi_import::testing::write_gm_stand_ins;

const std::string kMelodine = binary_path("src/melodine");

// (drum sound or -1, pitch, start, length)
using Sounded = std::tuple<int, int, uint64_t, uint64_t>;

struct Case {
    const char* name;
    Song song;
    uint32_t origin = 0;  // units of leading silence the score leaves out
};

// Builds the notes the module must sound straight from the case's list. Jitter is left out, so a
// note moved off the grid in the file is still expected at its written start. Channel 9 is
// percussion and pairs the mapped drum sound with the key; other channels carry -1.
std::vector<Sounded> expected(const Case& c) {
    std::vector<Sounded> out;
    for (const Note& n : c.song.notes) {
        const int drum = n.channel == 9 ? static_cast<int>(midi_import::drum_for_key(n.key)) : -1;
        // The subtraction is unsigned, so no note of a case may start before its origin. In the
        // pickup case 1440 - 960 gives 480.
        out.emplace_back(drum, n.key, n.start - c.origin, n.length);
    }
    // The list is grouped by channel and the module by its own channels, so both sides are sorted
    // by the whole tuple. Duplicates stay, so a doubled or lost note shows.
    std::sort(out.begin(), out.end());
    return out;
}

// The checks here are EXPECT, since gtest's ASSERT needs a void function. A failed step is
// recorded and the rest still runs. The score is handed out before compiling, so callers can print
// it with a failure.
std::vector<Sounded> round_trip(const Case& c, std::string& score) {
    TempDir dir;
    write_gm_stand_ins(dir);
    const ImportRun imported = import_song(dir, c.song);
    EXPECT_EQ(imported.status, 0) << imported.report;
    score = imported.score;
    const auto compiled = run_binary(kMelodine, {"song", "/M0"}, dir.path());
    EXPECT_EQ(compiled.status, 0) << compiled.out;
    // A warning fails the case even when the compiler exits with 0.
    EXPECT_EQ(compiled.out.find("warning"), std::string::npos) << compiled.out << score;
    fm::OrkModule module;
    std::string error;
    EXPECT_TRUE(fm::load_module(dir.file("song.ork"), module, error)) << error;
    // The tempo changes fall on bar starts, where the score switches them.
    std::vector<fm::TempoSegment> segments;
    // Positions shift by the origin like the notes. The min holds a tempo set within the leading
    // silence at 0, where a plain unsigned subtraction would wrap. Only bpm is read, so a case
    // must not set usec, which would change the file's tempo but not this one.
    for (const Tempo& t : c.song.tempos) segments.push_back({t.at - std::min(t.at, c.origin), t.bpm});
    std::vector<fm::ModuleNote> notes;
    EXPECT_TRUE(fm::module_notes(module, segments, 20, notes, error)) << error;
    std::vector<Sounded> out;
    // The high channels are drums only when the score selects percussion mode. Otherwise they hold
    // ordinary voices and must read as -1 to match the expected list.
    const bool percussion = score.find("MODE=P") != std::string::npos;
    for (const fm::ModuleNote& n : notes) {
        const int drum = percussion && n.channel >= midi_import::kFirstDrumChannel
                             ? n.channel - midi_import::kFirstDrumChannel
                             : -1;
        out.emplace_back(drum, n.pitch, n.start, n.length);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Notes laid end to end, each starting where the last stops: from 960 with step 320, three keys
// start at 960, 1280 and 1600 and end at 1920.
std::vector<Note> scale(uint32_t from, uint32_t step, std::initializer_list<int> keys, uint8_t channel = 0) {
    std::vector<Note> out;
    uint32_t t = from;
    for (int k : keys) {
        out.push_back({t, step, static_cast<uint8_t>(k), channel});
        t += step;
    }
    return out;
}

std::vector<Case> cases() {
    std::vector<Case> all;
    {
        Case c{"chords", {}};
        c.song.notes = scale(0, 480, {72, 74, 76, 77, 79, 77, 76, 74});
        for (int k : {60, 64, 67}) c.song.notes.push_back({0, 960, static_cast<uint8_t>(k), 1});
        for (int k : {60, 65, 69}) c.song.notes.push_back({960, 960, static_cast<uint8_t>(k), 1});
        for (int k : {59, 62, 67}) c.song.notes.push_back({1920, 1920, static_cast<uint8_t>(k), 1});
        c.song.notes.push_back({0, 1920, 48, 2});
        c.song.notes.push_back({1920, 1920, 43, 2});
        c.song.programs = {{0, 73}, {1, 48}, {2, 32}};
        all.push_back(c);
    }
    {
        Case c{"triplets and short notes", {}};
        c.song.notes = scale(0, 160, {60, 62, 64, 65, 67, 69});        // eighth triplets
        auto q = scale(960, 320, {71, 72, 74});                        // quarter triplets
        auto s = scale(1920, 120, {72, 71, 69, 67, 65, 64, 62, 60});   // sixteenths
        auto m = scale(2880, 80, {60, 64, 67, 72, 67, 64});            // sixteenth triplets
        // The groups join without a gap: 0 to 960, 1920, 2880, 3360, then 3720 and 3840, which is
        // two 4/4 bars of 1920.
        auto d = std::vector<Note>{{3360, 360, 62}, {3720, 120, 64}};  // dotted eighth, sixteenth
        for (auto* v : {&q, &s, &m, &d}) c.song.notes.insert(c.song.notes.end(), v->begin(), v->end());
        all.push_back(c);
    }
    {
        Case c{"ties over bar lines", {}};
        // The note at 1440 ends at 2400, across the bar line at 1920. It must read back as one
        // note of 960, not as its tied parts.
        c.song.notes = {{0, 1440, 60}, {1440, 960, 62}, {2400, 1680, 64}, {4080, 240, 65}, {4320, 3360, 67}};
        c.song.notes.push_back({0, 3840, 48, 1});
        c.song.notes.push_back({3840, 1920 + 1440, 43, 1});
        all.push_back(c);
    }
    {
        Case c{"tempo and metre changes", {}};
        // One 4/4 bar of 1920, then two 3/4 bars of 1440 reach 4800, so each change falls on a bar
        // start.
        c.song.meters = {{0, 4, 4}, {1920, 3, 4}, {4800, 6, 8}};
        c.song.tempos = {{0, 120}, {1920, 90}, {4800, 150}};
        c.song.notes = scale(0, 480, {60, 62, 64, 65, 67, 65, 64, 62, 60, 62});       // 4/4 and 3/4 bars
        auto e = scale(4800, 240, {67, 69, 71, 72, 71, 69, 67, 65, 64, 62, 60, 59});  // two bars of 6/8
        c.song.notes.insert(c.song.notes.end(), e.begin(), e.end());
        c.song.notes.push_back({4320, 1200, 55, 1});  // held into the 6/8 bar across the change
        all.push_back(c);
    }
    {
        Case c{"drums", {}};
        for (uint32_t beat = 0; beat < 8; ++beat) {
            c.song.notes.push_back({beat * 480, 240, static_cast<uint8_t>(beat % 2 ? 38 : 36), 9});
            c.song.notes.push_back({beat * 480, 120, 42, 9});
            c.song.notes.push_back({beat * 480 + 240, 120, 42, 9});
        }
        c.song.notes.push_back({0, 480, 49, 9});
        c.song.notes.push_back({3360, 240, 45, 9});
        c.song.notes.push_back({3600, 240, 41, 9});
        auto m = scale(0, 960, {64, 67, 72, 71});
        c.song.notes.insert(c.song.notes.end(), m.begin(), m.end());
        all.push_back(c);
    }
    {
        Case c{"onsets off the grid", {}};
        c.song.division = 96;
        c.song.notes = scale(0, 240, {60, 62, 64, 65, 67, 69, 71, 72});
        const int jitter[] = {1, -1, 2, 0, -2, 1, 0, -1};
        // At 96 ticks a quarter one tick is 5 units, so the onsets stray by up to 10. Note ends
        // stay on the grid, so an early onset overlaps the note before it: the second starts at
        // tick 47 while the first ends at 48.
        for (std::size_t i = 0; i < c.song.notes.size(); ++i) c.song.notes[i].jitter = jitter[i];
        c.song.notes[0].jitter = 0;
        all.push_back(c);
    }
    {
        Case c{"pickup", {}};
        c.song.meters = {{0, 3, 4}};
        // The first note is the third beat of a 3/4 bar. The two silent beats before it are the
        // 960 units of origin.
        c.song.notes = {{960, 480, 67}, {1440, 960, 72}, {2400, 480, 71}, {2880, 1440, 72}};
        c.origin = 960;
        all.push_back(c);
    }
    {
        Case c{"every pitch class, low and high", {}};
        c.song.notes = scale(0, 240, {60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 70, 68, 66});
        c.song.notes.push_back({0, 1920, 24, 1});
        c.song.notes.push_back({1920, 1920, 108, 1});
        all.push_back(c);
    }
    return all;
}

TEST(ImportRoundTrip, TheModuleSoundsTheFilesNotes) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        std::string score;
        const std::vector<Sounded> got = round_trip(c, score);
        EXPECT_EQ(got, expected(c)) << score;
    }
}

TEST(ImportRoundTrip, LinesBeginWithTheOctaveAndStayShort) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        std::string score;
        // Called for the score alone, though its own checks still count.
        round_trip(c, score);
        std::size_t start = 0;
        while (start < score.size()) {
            const std::size_t end = score.find('\n', start);
            const std::string line = score.substr(start, end - start);
            start = end + 1;
            EXPECT_LT(line.size(), 156u) << line;
            if (line.empty() || line[0] != 'M') continue;
            const std::size_t bar = line.find('|');
            ASSERT_NE(bar, std::string::npos);
            ASSERT_EQ(line[bar + 1], '[') << line;
            const std::size_t close = line.find(']', bar);
            const char letter = line[close - 1];
            // The bracket must end in a bare letter A to G, standing alone as in [C] or after a
            // comma. With one entry, close - 2 is the opening bracket itself, hence the two
            // accepted characters.
            EXPECT_TRUE(letter >= 'A' && letter <= 'G' &&
                        line[close - 2] == (close - 2 == bar + 1 ? '[' : ','))
                << line;
        }
    }
}

}  // namespace
