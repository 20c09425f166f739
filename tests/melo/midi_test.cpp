// melo midi: the Standard MIDI File read back by midicsv, with the times
// and notes worked out from the score by hand, and played by TiMidity at
// the same seconds as the module.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <tuple>

#include "melo_run.h"
#include "modules/module_listing.h"
#include "modules/module_reader.h"
#include "player/sequencer.h"

namespace melo::testing {
namespace {

// Tempo 100, then 150 from the third bar; 3/4, then 2/4 in the fourth bar;
// triplets, a tie across a bar line, a held note; voice 2 plays the bass
// drum (channel 12 in percussion mode).
const char* const kScore =
    ".TEMPO 100\n"
    ".CHANNEL 12 2\n"
    "M1|[T=3/4]1T2T3T 4|5 6 7^|7 [S=150]1-|[T=2/4]2 3|\n"
    "M2|[MODE=P]1 0 0|0 1/1/ 0|\n";

struct Note {
    uint64_t start, end;
    int channel, key;
};

// The note events of a track as midicsv prints them: at one time the
// note-offs come first.
std::vector<std::string> note_lines(int track, const std::vector<Note>& notes) {
    std::vector<std::tuple<uint64_t, int, std::string>> events;
    for (const Note& n : notes) {
        events.emplace_back(n.start, 1,
                            std::to_string(track) + ", " + std::to_string(n.start) + ", Note_on_c, " +
                                std::to_string(n.channel) + ", " + std::to_string(n.key) + ", 64");
        events.emplace_back(n.end, 0,
                            std::to_string(track) + ", " + std::to_string(n.end) + ", Note_off_c, " +
                                std::to_string(n.channel) + ", " + std::to_string(n.key) + ", 0");
    }
    std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) {
        return std::get<0>(a) != std::get<0>(b) ? std::get<0>(a) < std::get<0>(b)
                                                : std::get<1>(a) < std::get<1>(b);
    });
    std::vector<std::string> out;
    out.reserve(events.size());
    for (const auto& e : events) out.push_back(std::get<2>(e));
    return out;
}

std::vector<std::string> midicsv(const TempDir& dir, const std::string& file) {
    const RunResult r = melodine::testing::run_binary("/usr/bin/midicsv", {file}, dir.path());
    EXPECT_EQ(r.status, 0) << "midicsv: " << r.err;
    return lines_of(r.out);
}

std::vector<std::string> matching(const std::vector<std::string>& lines, const std::string& track,
                                  const std::string& what) {
    std::vector<std::string> out;
    for (const std::string& l : lines)
        if (l.rfind(track + ", ", 0) == 0 && l.find(what) != std::string::npos) out.push_back(l);
    return out;
}

TEST(Midi, TimesKeysAndTracksAsTheScoreWritesThem) {
    TempDir dir(false);
    dir.write("s.ftm", kScore);
    const RunResult r = run_melo({"midi", "s.ftm", "s.mid"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> csv = midicsv(dir, "s.mid");
    ASSERT_FALSE(csv.empty());
    EXPECT_EQ(csv.front(), "0, 0, Header, 1, 3, 480");

    // The first track: tempo and signatures where the score sets them.
    EXPECT_EQ(matching(csv, "1", "Tempo"),
              (std::vector<std::string>{"1, 0, Tempo, 600000", "1, 3360, Tempo, 400000"}));
    EXPECT_EQ(matching(csv, "1", "Time_signature"),
              (std::vector<std::string>{"1, 0, Time_signature, 3, 2, 24, 8",
                                        "1, 4320, Time_signature, 2, 2, 24, 8"}));
    EXPECT_EQ(matching(csv, "1", "Key_signature"),
              (std::vector<std::string>{"1, 0, Key_signature, 0, \"major\""}));

    EXPECT_EQ(matching(csv, "2", "Title_t"), (std::vector<std::string>{"2, 0, Title_t, \"M1\""}));
    EXPECT_EQ(matching(csv, "3", "Title_t"), (std::vector<std::string>{"3, 0, Title_t, \"M2\""}));
    // Triplets of 320 units; 7 tied over the bar line sounds once from 2400
    // to 3360; 1 held to 4320 across the tempo switch.
    const std::vector<Note> melody = {{0, 320, 0, 60},     {320, 640, 0, 62},   {640, 960, 0, 64},
                                      {960, 1440, 0, 65},  {1440, 1920, 0, 67}, {1920, 2400, 0, 69},
                                      {2400, 3360, 0, 71}, {3360, 4320, 0, 60}, {4320, 4800, 0, 62},
                                      {4800, 5280, 0, 64}};
    std::vector<std::string> notes = matching(csv, "2", "Note_");
    EXPECT_EQ(notes, note_lines(2, melody));
    // The bass drum on channel 10 as General MIDI note 36.
    const std::vector<Note> drums = {{0, 480, 9, 36}, {1920, 2160, 9, 36}, {2160, 2400, 9, 36}};
    EXPECT_EQ(matching(csv, "3", "Note_"), note_lines(3, drums));
    EXPECT_EQ(matching(csv, "2", "End_track"), (std::vector<std::string>{"2, 5280, End_track"}));
}

TEST(Midi, KeySignaturesFromKeyAndSwitch) {
    TempDir dir(false);
    dir.write("s.ftm", ".KEY @B\nM1|1 2 3 4|[1=#F]1 2 3 4|[O=7]1 2 3 4|\n");
    ASSERT_EQ(run_melo({"midi", "s.ftm", "s.mid"}, dir.path()).status, 0);
    const std::vector<std::string> csv = midicsv(dir, "s.mid");
    // B flat major has two flats; F sharp major six sharps.
    EXPECT_EQ(matching(csv, "1", "Key_signature"),
              (std::vector<std::string>{"1, 0, Key_signature, -2, \"major\"",
                                        "1, 1920, Key_signature, 6, \"major\""}));
    EXPECT_EQ(matching(csv, "1", "Marker_t"), (std::vector<std::string>{"1, 3840, Marker_t, \"7\""}));
}

// Note-ons of a module: seconds at the driver's clock, and the key.
std::vector<std::pair<double, int>> module_notes(const std::vector<uint8_t>& bytes) {
    fm::OrkModule m;
    std::string error;
    EXPECT_TRUE(fm::parse_module(bytes, m, error)) << error;
    const uint32_t divisor = fm::divisor_for_tick_rate(m.ticks_per_second);
    std::vector<std::pair<double, int>> out;
    fm::EventReader reader(m.music.data(), m.music.size());
    fm::Event e;
    while (reader.next(e) == fm::EventReader::Result::event)
        if (fm::starts_note(e))
            out.emplace_back(fm::tick_to_seconds(e.tick, divisor), e.channel == 11 ? 36 : e.data1);
    return out;
}

// TiMidity's own reading of the file: every note-on it plays, at its
// output sample.
std::vector<std::pair<double, int>> timidity_notes(const TempDir& dir, const std::string& file) {
    dir.write("empty.cfg", "\n");
    const RunResult r = melodine::testing::run_binary(
        "/usr/bin/timidity", {"-c", "empty.cfg", "-idvvv", "-s", "44100", "-Or", "-o", "/dev/null", file},
        dir.path());
    EXPECT_EQ(r.status, 0) << "timidity: " << r.err;
    std::vector<std::pair<double, int>> out;
    std::istringstream in(r.out + r.err);
    for (std::string line; std::getline(in, line);) {
        long sample = 0;
        int channel = 0, key = 0, velocity = 0;
        // TiMidity's own log lines, of a fixed form.
        // NOLINTNEXTLINE(cert-err34-c)
        if (std::sscanf(line.c_str(), "Midi Event %ld: ME_NOTEON %d %d %d", &sample, &channel, &key,
                        &velocity) == 4 &&
            velocity > 0)
            out.emplace_back(sample / 44100.0, key);
    }
    return out;
}

TEST(Midi, TimidityPlaysTheNotesAtTheModulesSeconds) {
    TempDir dir(false);
    dir.write("s.ftm", kScore);
    ASSERT_EQ(run_melo({"midi", "s.ftm", "s.mid"}, dir.path()).status, 0);
    ASSERT_EQ(run_melo({"build", "s.ftm", "-o", "s.ork"}, dir.path()).status, 0);
    auto expected = module_notes(dir.read("s.ork"));
    auto played = timidity_notes(dir, "s.mid");
    std::sort(expected.begin(), expected.end());
    std::sort(played.begin(), played.end());
    ASSERT_EQ(played.size(), expected.size());
    ASSERT_EQ(played.size(), 13u);
    for (std::size_t i = 0; i < played.size(); ++i) {
        EXPECT_EQ(played[i].second, expected[i].second) << i;
        // The module's ticks drop the fraction of a tick (about 10 ms).
        EXPECT_NEAR(played[i].first, expected[i].first, 0.012) << i;
    }
}

}  // namespace
}  // namespace melo::testing
