// What `melo import` carries and what it reports, one small file for each:
// pan, pedal, a key struck again, bends, twenty notes at once, flams,
// velocity noise, 5/4 and 6/4, a fractional tempo, a key whose lowest
// notes need octave switches. The expected lines and counts are worked out
// from the files' notes; every file goes through the real `melo import`
// and the real compiler, whose module must hold exactly the notes the
// report says it keeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "importers/midi/smf_reader.h"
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
using midi_import::testing::Note;
using midi_import::testing::Raw;
using midi_import::testing::Song;
using midi_import::testing::write_gm_stand_ins;

const std::string kMelo = binary_path("src/melo/melo");
const std::string kMelodine = binary_path("src/melodine");

struct Sounded {
    int pitch;
    uint64_t start, length;
    auto operator<=>(const Sounded&) const = default;
};

struct Imported {
    std::string score, report;
    std::vector<Sounded> notes;                   // the module's, by start then pitch
    std::vector<midi_import::MidiNote> exported;  // `melo midi` of the score, read back
};

Imported import(const Song& song) {
    TempDir dir;
    write_gm_stand_ins(dir);
    Imported out;
    const ImportRun imported = import_song(dir, song);
    EXPECT_EQ(imported.status, 0) << imported.report;
    out.report = imported.report;
    out.score = imported.score;
    const auto compiled = run_binary(kMelodine, {"song", "/M0"}, dir.path());
    EXPECT_EQ(compiled.status, 0) << compiled.out;
    EXPECT_EQ(compiled.out.find("warning"), std::string::npos) << compiled.out << out.score;
    EXPECT_EQ(compiled.out.find("error"), std::string::npos) << compiled.out << out.score;
    fm::OrkModule module;
    std::string error;
    EXPECT_TRUE(fm::load_module(dir.file("song.ork"), module, error)) << error;
    std::vector<fm::ModuleNote> notes;
    EXPECT_TRUE(fm::module_notes(module, {{0, 120}}, 20, notes, error)) << error;
    for (const fm::ModuleNote& n : notes) out.notes.push_back({n.pitch, n.start, n.length});
    // And back to MIDI: the same notes, the sides as pan.
    const auto exported = run_binary(kMelo, {"midi", "song.ftm", "back.mid"}, dir.path());
    EXPECT_EQ(exported.status, 0) << exported.err;
    const std::vector<uint8_t> back = dir.read("back.mid");
    midi_import::MidiSong again;
    EXPECT_TRUE(midi_import::read_smf(back, again, error)) << error;
    EXPECT_EQ(again.division, 480u);
    out.exported = again.notes;
    EXPECT_EQ(out.exported.size(), notes.size());
    std::sort(out.notes.begin(), out.notes.end(), [](const Sounded& a, const Sounded& b) {
        return std::tie(a.start, a.pitch, a.length) < std::tie(b.start, b.pitch, b.length);
    });
    return out;
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

std::vector<Note> quarters(uint32_t from, std::initializer_list<int> keys, uint8_t channel = 0) {
    std::vector<Note> out;
    for (int k : keys) out.push_back({from, 480, static_cast<uint8_t>(k), channel}), from += 480;
    return out;
}

Raw controller(uint32_t at, int number, int value, int channel = 0) {
    return {
        at,
        {static_cast<uint8_t>(0xB0 | channel), static_cast<uint8_t>(number), static_cast<uint8_t>(value)}};
}

Raw bend(uint32_t at, int value) {
    return {at, {0xE0, static_cast<uint8_t>(value & 0x7F), static_cast<uint8_t>(value >> 7)}};
}

// The number the report gives right after `label`.
std::size_t count_after(const std::string& report, const std::string& label) {
    const std::size_t at = report.find(label);
    if (at == std::string::npos) return SIZE_MAX;
    return std::stoul(report.substr(at + label.size()));
}

TEST(ImportFidelity, PanBecomesTheVoicesSideWhereItHoldsABar) {
    // Six bars of quarter Cs: hard left for two bars, hard right from bar
    // 3, one note in the middle at bar 5 that holds only a beat.
    Song s;
    s.sharps = 0;
    for (uint32_t b = 0; b < 6; ++b) {
        auto bar = quarters(b * 1920, {60, 60, 60, 60});
        s.notes.insert(s.notes.end(), bar.begin(), bar.end());
    }
    s.raw = {controller(0, 10, 0), controller(3840, 10, 127), controller(7680, 10, 64),
             controller(8160, 10, 127)};
    const Imported r = import(s);
    EXPECT_TRUE(
        has(r.score, "\nM1|[INS=GM001,VEL=80,X=L,D]1 1 1 1|1 1 1 1|[X=R]1 1 1 1|1 1 1 1|1 1 1 1|1 1 1 1|\n"))
        << r.score;
    // `melo midi` gives the sides back as pan: hard left, then hard right
    // from bar 3, the passing middle note included.
    ASSERT_EQ(r.exported.size(), 24u);
    for (const midi_import::MidiNote& n : r.exported) EXPECT_EQ(n.pan, n.on < 3840 ? 0 : 127) << n.on;
    EXPECT_TRUE(has(r.report,
                    "song.mid: pan: 4 moves, carried as 2 side switches [X=] (L at 42 or less, R at 86 "
                    "or more, held a bar); the rest not carried\n"))
        << r.report;
}

TEST(ImportFidelity, PedalHoldsNotesAndAKeyStruckAgainKeepsTheLongerSound) {
    Song s;
    s.sharps = 0;
    // The pedal is down from 0 to 1920: C at 0 holds to the next C at
    // 1440, E at 480 to the release, the second C to the release; G after
    // the release keeps its own eighth.
    s.notes = {{0, 240, 60}, {480, 240, 64}, {1440, 240, 60}, {1920, 240, 67}};
    s.raw = {controller(0, 64, 127), controller(1920, 64, 0)};
    // On channel 2, D struck every eighth for three quarters each: each
    // ends at the next stroke, and the last sounds to 480 + 720.
    for (uint32_t t : {3840u, 4080u, 4320u}) s.notes.push_back({t, 720, 62, 1});
    const Imported r = import(s);
    const std::vector<Sounded> want = {{60, 0, 1440},   {64, 480, 1440}, {60, 1440, 480}, {67, 1920, 240},
                                       {62, 3840, 240}, {62, 4080, 240}, {62, 4320, 720}};
    EXPECT_EQ(r.notes, want) << r.score;
    std::vector<Sounded> exported;
    for (const midi_import::MidiNote& n : r.exported) exported.push_back({n.key, n.on, n.off - n.on});
    EXPECT_EQ(exported, want);
    EXPECT_TRUE(has(r.report, "song.mid: sustain pedal, carried as longer notes: 1 press, 3 notes held on\n"))
        << r.report;
    EXPECT_TRUE(has(r.report,
                    "song.mid: notes struck again while sounding: 2 (each ends at the new stroke, "
                    "which sounds as long as the longer)\n"))
        << r.report;
    EXPECT_TRUE(has(r.report, "held notes cut short (kept) 0\n")) << r.report;
}

TEST(ImportFidelity, AllNotesOffEndsTheNotesItSilences) {
    // Two notes struck on channel 3 and never released: all notes off at
    // 960 ends both, all sound off at 2880 the one struck after.
    Song s;
    s.sharps = 0;
    s.raw = {{0, {0x92, 48, 100}},
             {0, {0x92, 55, 100}},
             controller(960, 123, 0, 2),
             {1920, {0x92, 52, 100}},
             controller(2880, 120, 0, 2)};
    s.notes = {{0, 3840, 72}};
    const Imported r = import(s);
    EXPECT_EQ(r.notes, (std::vector<Sounded>{{48, 0, 960}, {55, 0, 960}, {72, 0, 3840}, {52, 1920, 960}}))
        << r.score;
    EXPECT_FALSE(has(r.report, "never ended")) << r.report;
    EXPECT_FALSE(has(r.report, "controller 12")) << r.report;
}

TEST(ImportFidelity, BendsAreCountedAndTheLargeOnesNamed) {
    Song s;
    s.sharps = 0;
    s.notes = {{0, 1920, 60}, {1920, 1920, 62}};
    // Seven messages: the centre; one semitone up (not over one) and
    // back; two down, held a beat, and back; a tenth of a semitone up in
    // bar 2 and back.
    s.raw = {bend(0, 8192),    bend(480, 12288), bend(960, 8192), bend(1200, 0),
             bend(1680, 8192), bend(2400, 8602), bend(2500, 8192)};
    s.raw.push_back(controller(100, 1, 20));
    s.raw.push_back(controller(200, 1, 40));
    s.raw.push_back(controller(300, 91, 40));
    s.raw.push_back({0, {0xD0, 0x30}});
    const Imported r = import(s);
    EXPECT_TRUE(has(r.report,
                    "song.mid: pitch bend, not carried: 7 messages, 3 bends from the centre: 1 large "
                    "(over a semitone, held a thirty-second or more), 2 small left out\n"))
        << r.report;
    EXPECT_TRUE(
        has(r.report, "song.mid: a bend down 2.00 semitones held 1.00 beats in bar 1 (MIDI channel 1)\n"))
        << r.report;
    EXPECT_TRUE(has(r.report, "song.mid: controller 1 (modulation), not carried: 2 messages\n")) << r.report;
    EXPECT_TRUE(has(r.report, "song.mid: controller 91 (reverb), not carried: 1 message\n")) << r.report;
    EXPECT_TRUE(has(r.report, "song.mid: aftertouch, not carried: 1 message\n")) << r.report;
    // The score's opening comment says the same.
    EXPECT_TRUE(has(r.score, "\n;   a bend down 2.00 semitones held 1.00 beats in bar 1 (MIDI channel 1).\n"))
        << r.score;
    EXPECT_EQ(r.notes, (std::vector<Sounded>{{60, 0, 1920}, {62, 1920, 1920}}));
}

TEST(ImportFidelity, TwentyNotesAtOnceCostOnlyThoseBarsInnerNotes) {
    // Four channels of half-note chords: two notes each (eight at once) in
    // bars 1-2 and 5-6, five each (twenty at once) in bars 3-4.
    const int keys[4][5] = {
        {84, 86, 88, 89, 91}, {72, 74, 76, 77, 79}, {60, 62, 64, 65, 67}, {36, 38, 40, 41, 43}};
    Song s;
    s.sharps = 0;
    for (uint32_t half = 0; half < 12; ++half) {
        const bool wide = half >= 4 && half < 8;
        for (uint8_t c = 0; c < 4; ++c)
            for (int k = 0; k < 5; ++k)
                if (wide || k == 0 || k == 4)
                    s.notes.push_back({half * 960, 960, static_cast<uint8_t>(keys[c][k]), c});
    }
    const Imported r = import(s);
    // Nine of twenty stay at each of the four wide onsets: 44 dropped.
    EXPECT_TRUE(has(r.report, "song.mid: 144 notes in, 100 out (69.4 %)\n")) << r.report;
    EXPECT_TRUE(has(r.report, "song.mid: dropped for polyphony: 44 notes in bars 3-4; ")) << r.report;
    ASSERT_EQ(r.notes.size(), 100u);
    std::set<std::pair<int, uint64_t>> sounded;
    for (const Sounded& n : r.notes) sounded.insert({n.pitch, n.start});
    for (const Note& n : s.notes) {
        const bool wide = n.start >= 3840 && n.start < 7680;
        // Outside bars 3-4 every note sounds; inside them the melody and
        // the bass always do.
        if (!wide || n.key == 91 || n.key == 36) {
            EXPECT_TRUE(sounded.contains({n.key, n.start})) << +n.key << " at " << n.start;
        }
    }
}

TEST(ImportFidelity, AFlamIsOneHitWhereTheDrumsShareTheVoices) {
    // Seven held notes and a kick and snare fill the nine notes of melody
    // mode; a second snare a thirty-second later, while the first
    // sounds, is a flam.
    // Percussion mode would drop one of the seven (six beside the drums).
    Song s;
    s.sharps = 0;
    for (uint32_t bar : {0u, 1920u}) {
        for (int k : {48, 52, 55, 60, 64, 67, 72}) s.notes.push_back({bar, 1920, static_cast<uint8_t>(k), 0});
        s.notes.push_back({bar, 240, 36, 9});
        s.notes.push_back({bar, 240, 38, 9});
        s.notes.push_back({bar + 30, 240, 40, 9});  // the electric snare: the same sound
    }
    s.raw.push_back({0, {0xC9, 25}});
    const Imported r = import(s);
    EXPECT_TRUE(has(r.report, "song.mid: 20 notes in, 18 out (90.0 %)\n")) << r.report;
    EXPECT_TRUE(has(r.report, "song.mid: drum hits of one sound within a thirty-second merged: 2\n"))
        << r.report;
    EXPECT_TRUE(has(r.report,
                    "song.mid: program changes on the drum channel, not carried (the standard kit "
                    "plays): 1\n"))
        << r.report;
    EXPECT_FALSE(has(r.report, "dropped for polyphony:")) << r.report;
    EXPECT_EQ(r.notes.size(), 18u);
    EXPECT_EQ(std::count_if(r.notes.begin(), r.notes.end(), [](const Sounded& n) { return n.pitch == 38; }),
              2);
}

TEST(ImportFidelity, VelocityNoiseKeepsOneLevel) {
    // Sixteen notes whose velocities wander between 92 and 110 (levels 72
    // to 86 at the channel's volume of 100), then eight at 50 (level 39).
    Song s;
    s.sharps = 0;
    const int wander[] = {102, 110, 92, 108, 96, 104, 94, 106, 100, 110, 92, 98, 108, 94, 104, 100};
    for (uint32_t i = 0; i < 24; ++i)
        s.notes.push_back({i * 480, 480, 60, 0, static_cast<uint8_t>(i < 16 ? wander[i] : 50)});
    const Imported r = import(s);
    EXPECT_EQ(occurrences(r.score, "VEL="), 2u) << r.score;
    EXPECT_TRUE(
        has(r.score, "\nM1|[INS=GM001,VEL=80,D]1 1 1 1|1 1 1 1|1 1 1 1|1 1 1 1|[VEL=32]1 1 1 1|1 1 1 1|\n"))
        << r.score;
}

TEST(ImportFidelity, MetresTheCompilerLacksKeepTheirBars) {
    struct Case {
        int numerator;
        std::initializer_list<int> bar;
        const char* line;
    };
    const Case cases[] = {
        {5, {60, 62, 64, 65, 67}, "\nM1|[INS=GM001,VEL=80,D]%1 2 3 4 5|%1 2 3 4 5|\n"},
        {6, {60, 62, 64, 65, 67, 69}, "\nM1|[INS=GM001,VEL=80,D]%1 2 3 4 5 6|%1 2 3 4 5 6|\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.numerator);
        Song s;
        s.sharps = 0;
        s.meters = {{0, c.numerator, 4}};
        const auto bar_length = static_cast<uint32_t>(480 * c.numerator);
        for (uint32_t b = 0; b < 2; ++b) {
            auto notes = quarters(b * bar_length, c.bar);
            s.notes.insert(s.notes.end(), notes.begin(), notes.end());
        }
        const Imported r = import(s);
        EXPECT_TRUE(has(r.score, c.line)) << r.score;
        EXPECT_FALSE(has(r.score, "[T=")) << r.score;
        EXPECT_TRUE(has(r.report, "song.mid: note: time signature " + std::to_string(c.numerator) +
                                      "/4 has no switch: its bars are written whole, each with '%'\n"))
            << r.report;
        EXPECT_EQ(r.notes.size(), 2 * c.bar.size());
    }
}

TEST(ImportFidelity, AFractionalTempoIsOneTempo) {
    // 140.06 beats a minute for 128 bars: the score at 140 ends 94 ms
    // early, but a tempo that does not move is never corrected.
    Song s;
    s.sharps = 0;
    s.tempos = {{0, 140, 428388}};
    for (uint32_t i = 0; i < 512; ++i)
        s.notes.push_back({i * 480, 480, static_cast<uint8_t>(60 + i % 8 / 2 * 2)});
    TempDir dir;
    const ImportRun imported = import_song(dir, s);
    ASSERT_EQ(imported.status, 0) << imported.report;
    const std::string& score = imported.score;
    EXPECT_TRUE(has(score, "\n.TEMPO 140\n")) << score;
    EXPECT_FALSE(has(score, "[S=")) << score;
}

TEST(ImportFidelity, TheFilesKeyStaysAndLeapsTakeAnOctaveSwitch) {
    // G major: G4, G1, A1, G5 | E1 (under the key's lowest G, up an
    // octave to E2), G2, G3, G4, then 30 bars of G4: one note in 128 lies
    // outside the key, under the 1 % that would move it.
    Song s;
    s.sharps = 1;
    s.notes = quarters(0, {67, 31, 33, 79, 28, 43, 55, 67});
    for (uint32_t i = 0; i < 120; ++i) s.notes.push_back({3840 + i * 480, 480, 67});
    const Imported r = import(s);
    EXPECT_TRUE(has(r.score, "\n.KEY G\n")) << r.score;
    EXPECT_TRUE(has(r.score, "\nM1|[INS=GM001,VEL=80,D]1 [A]1 2 [E]1|[A]6 +1 +1 +1|1 1 1 1|")) << r.score;
    EXPECT_TRUE(has(r.report, "moved by octaves 1,")) << r.report;
    EXPECT_TRUE(has(r.report, "song.mid: notes moved by octaves into the key's eight octaves: 1\n"))
        << r.report;
    ASSERT_EQ(r.notes.size(), 128u);
    EXPECT_EQ(std::vector<Sounded>(r.notes.begin(), r.notes.begin() + 8),
              (std::vector<Sounded>{{67, 0, 480},
                                    {31, 480, 480},
                                    {33, 960, 480},
                                    {79, 1440, 480},
                                    {40, 1920, 480},
                                    {43, 2400, 480},
                                    {55, 2880, 480},
                                    {67, 3360, 480}}));
}

TEST(ImportFidelity, AStatedKeyMovesOnlyWhenItMissesMoreThanOnePercent) {
    // The same two bars alone: E1 is one note in eight outside G major,
    // so the score is in C, whose octaves reach it, and says why.
    Song s;
    s.sharps = 1;
    s.notes = quarters(0, {67, 31, 33, 79, 28, 43, 55, 67});
    const Imported r = import(s);
    EXPECT_TRUE(has(r.score, "\n.KEY C\n")) << r.score;
    EXPECT_TRUE(has(r.report,
                    "song.mid: note: written in C major rather than G major, the file's key, whose "
                    "octaves miss 1 of the lowest notes\n"))
        << r.report;
    EXPECT_TRUE(has(r.report, "moved by octaves 0,")) << r.report;
    EXPECT_EQ(r.notes.size(), 8u);
    EXPECT_EQ(r.notes[4], (Sounded{28, 1920, 480}));
}

TEST(ImportFidelity, TheCountsAddUpToWhatTheModuleHolds) {
    // Doublings, a chord wider than nine, a restrike and a flam together:
    // every note of the file is either in the module or in one count.
    Song s;
    s.sharps = 0;
    for (int k = 0; k < 11; ++k) s.notes.push_back({0, 1920, static_cast<uint8_t>(50 + 2 * k), 0});
    s.notes.push_back({0, 480, 60, 1});  // a doubling of channel 1's 60 on another channel
    s.notes.push_back({1920, 960, 64, 0});
    s.notes.push_back({2400, 960, 64, 0});  // struck again while sounding
    const Imported r = import(s);
    const std::size_t in = count_after(r.report, "song.mid: ");
    const std::size_t out = count_after(r.report, " notes in, ");
    EXPECT_EQ(in, s.notes.size());
    EXPECT_EQ(out, r.notes.size()) << r.score;
    const std::size_t merged = count_after(r.report, "merged doublings ");
    const std::size_t dropped = count_after(r.report, "dropped for polyphony ");
    EXPECT_EQ(merged, 1u);
    EXPECT_EQ(dropped, 2u);  // eleven distinct notes at 0 against nine
    EXPECT_EQ(in, out + merged + dropped);
}

// The compiler carries the time from the last event to a tempo switch into
// the next event, so a switch needs no event of its own beside it: rests,
// then 60, 90 and 120 beats a minute on bar lines, with a second voice
// silent across them.
TEST(ImportFidelity, ATempoSwitchKeepsTheTimeWithoutAnEventAtIt) {
    TempDir dir;
    dir.write("tempo.ftm",
              ".TEMPO 120\n.TICK 128\nM1|1 0 0 0|0 0 0 0|[S=60]0 0 0 0|[S=90]0 0 0 0|[S=120]1 0 0 0|\n"
              "M2|0 0 0 0|0 0 0 0|0 0 0 0|0 0 0 0|5 0 0 0|\n");
    const auto compiled = run_binary(kMelodine, {"tempo", "/M0"}, dir.path());
    ASSERT_EQ(compiled.status, 0) << compiled.out;
    fm::OrkModule module;
    std::string error;
    ASSERT_TRUE(fm::load_module(dir.file("tempo.ork"), module, error)) << error;
    // Two bars at 120 (512 ticks at 128 a second), one at 60 (512), one
    // at 90 (1920 units: 341 ticks): the last notes at 1365, 10.66 s.
    std::vector<uint64_t> ons;
    fm::EventReader reader(module.music.data(), module.music.size());
    fm::Event e;
    while (reader.next(e) == fm::EventReader::Result::event && e.kind != fm::Event::Kind::end_of_track)
        if (e.kind == fm::Event::Kind::note_on && e.data2 > 0) ons.push_back(e.tick);
    EXPECT_EQ(ons, (std::vector<uint64_t>{0, 1365, 1365}));
}

}  // namespace
