// Every face of melo starts a bar where the hand-worked table
// (tests/data/bar_starts.json) says it starts: the roll's bar lines, the
// length of a render from the bar, the status line, and the MIDI file read
// back by midicsv, whose time signatures put a program's bar lines on the
// downbeats as written.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "compiler/compile.h"
#include "compiler/score_time.h"
#include "melo/status_line.h"
#include "melo_run.h"
#include "roll_svg.h"
#include "sound_file.h"

namespace melo::testing {
namespace {

using nlohmann::json;

json table() {
    std::ifstream in(std::string(MELODINE_TEST_DATA) + "/bar_starts.json");
    return json::parse(in);
}

double seconds_of_tick(uint64_t tick) { return static_cast<double>(tick) * 12428.0 / 1193180.0; }
std::size_t frame_of_tick(uint64_t tick) { return static_cast<std::size_t>(tick * 12428 * 49716 / 1193180); }

class Piece : public ::testing::TestWithParam<std::string> {
protected:
    json piece() const {
        const json all = table();
        for (const json& p : all["pieces"])
            if (p["name"] == GetParam()) return p;
        ADD_FAILURE() << "no piece " << GetParam();
        return {};
    }
};

// The plot starts at x = 56 and runs at 100 pixels a second; a tick lasts
// 12,428 / 1,193,180 s (the timer's divisor for 96 ticks a second).
TEST_P(Piece, TheRollDrawsEachBarLineAtItsTick) {
    const json p = piece();
    TempDir dir(false);
    dir.write("s.ftm", p["score"].get<std::string>());
    const RunResult r = run_melo({"roll", "s.ftm", "s.svg"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const auto bytes = dir.read("s.svg");
    const std::map<int, double> lines = bar_lines(std::string(bytes.begin(), bytes.end()));
    EXPECT_NEAR(lines.at(1), 56, 0.01);
    for (const json& b : p["bars"])
        EXPECT_NEAR(lines.at(b["bar"].get<int>()), 56 + b["tick"].get<double>() * 100 * 12428 / 1193180, 0.01)
            << "bar " << b["bar"];
}

// What melo play --from renders is the full render from the bar's frame on.
TEST_P(Piece, PlayFromABarRendersFromItsTick) {
    const json p = piece();
    TempDir dir(false);
    dir.write("s.ftm", p["score"].get<std::string>());
    ASSERT_EQ(run_melo({"render", "s.ftm", "full.wav"}, dir.path()).status, 0);
    const Sound full = read_sound(dir.file("full.wav"));
    for (const json& b : p["bars"]) {
        const std::string bar = std::to_string(b["bar"].get<int>());
        const RunResult r = run_melo({"play", "s.ftm", "--from", bar, "-o", "from.wav"}, dir.path());
        ASSERT_EQ(r.status, 0) << r.err;
        const Sound from = read_sound(dir.file("from.wav"));
        const std::size_t at = frame_of_tick(b["tick"].get<uint64_t>());
        // Within a buffer of the driver.
        EXPECT_NEAR(static_cast<double>(from.frames()), static_cast<double>(full.frames() - at), 256)
            << "bar " << bar;
        // The release of a note that ends at the bar line sounds on in the
        // full render only: a little of the energy. A bar off is far more.
        EXPECT_LT(best_difference(full, at, from, 256), 0.03) << "bar " << bar;
        EXPECT_GT(best_difference(full, frame_of_tick(b["tick"].get<uint64_t>() / 2), from, 256), 0.1)
            << "bar " << bar;
    }
}

TEST_P(Piece, TheStatusLineNamesTheBarAndBeatAsWritten) {
    const json p = piece();
    melodine::CompileInput in;
    const std::string score = p["score"];
    in.score = score;
    in.options.message_level = 0;
    const melodine::CompileResult r = melodine::compile(in);
    const melodine::ScoreClock clock(r.music);
    for (const json& b : p["bars"]) {
        const uint64_t tick = b["tick"];
        const auto whole = static_cast<int>(seconds_of_tick(tick));
        const std::string bar = std::to_string(b["bar"].get<int>());
        EXPECT_EQ(status_at(r.music, clock, tick), "bar " + bar + "  beat 1  0:0" + std::to_string(whole));
        // A tick earlier is still the bar before.
        EXPECT_EQ(status_at(r.music, clock, tick - 1)
                      .rfind("bar " + std::to_string(b["bar"].get<int>() - 1) + " ", 0),
                  0u);
    }
}

// A program counts its bars from the time signatures: each measure is
// numerator x 1920 / denominator units long (480 MIDI ticks a quarter).
TEST_P(Piece, MidiMeasuresFallOnTheWrittenBars) {
    const json p = piece();
    TempDir dir(false);
    dir.write("s.ftm", p["score"].get<std::string>());
    ASSERT_EQ(run_melo({"midi", "s.ftm", "s.mid"}, dir.path()).status, 0);
    const RunResult csv = melodine::testing::run_binary("/usr/bin/midicsv", {"s.mid"}, dir.path());
    ASSERT_EQ(csv.status, 0) << csv.err;
    std::vector<std::array<uint64_t, 3>> signatures;
    for (const std::string& line : lines_of(csv.out)) {
        if (line.find("Time_signature") == std::string::npos) continue;
        // "1, 480, Time_signature, 4, 2, 24, 8": track, time, numerator, log2 of the denominator.
        std::istringstream fields(line);
        std::string field;
        std::vector<uint64_t> numbers;
        while (std::getline(fields, field, ','))
            if (field.find("Time_signature") == std::string::npos) numbers.push_back(std::stoull(field));
        ASSERT_GE(numbers.size(), 4u) << line;
        signatures.push_back({numbers[1], numbers[2], uint64_t{1} << numbers[3]});
    }
    std::vector<std::array<uint64_t, 3>> want;
    for (const json& s : p["signatures"]) want.push_back({s[0], s[1], s[2]});
    EXPECT_EQ(signatures, want);
    // The measures from those signatures: every written bar starts one.
    std::vector<uint64_t> measures;
    for (std::size_t i = 0; i < signatures.size(); ++i) {
        const uint64_t length = signatures[i][1] * 1920 / signatures[i][2];
        const uint64_t until = i + 1 < signatures.size() ? signatures[i + 1][0] : 100000;
        for (uint64_t t = signatures[i][0]; t < until; t += length) measures.push_back(t);
    }
    for (const json& b : p["bars"])
        EXPECT_TRUE(std::find(measures.begin(), measures.end(), b["units"].get<uint64_t>()) != measures.end())
            << "bar " << b["bar"];
}

// A note held across the bar line sounds from the start of the bar: the 5
// starts at 960 units and is held by '-' over the bar line at 1920 to 2400.
TEST(PlayFrom, ANoteHeldAcrossTheBarLineSoundsFromItsStart) {
    TempDir dir(false);
    dir.write("s.ftm", "M1|1 2 5-|- 1 2 3|\n");
    ASSERT_EQ(run_melo({"render", "s.ftm", "full.wav"}, dir.path()).status, 0);
    const RunResult r = run_melo({"play", "s.ftm", "--from", "2", "-o", "from.wav"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const Sound full = read_sound(dir.file("full.wav"));
    const Sound from = read_sound(dir.file("from.wav"));
    // Bar 2 at 1,920 units: tick 192. The held note is struck again there,
    // so its quarter in bar 2 sounds, though not in the envelope it had; from
    // 2,400 units (tick 240) on, the render is the full one.
    Sound after = from;
    const std::size_t skip = frame_of_tick(240) - frame_of_tick(192);
    after.samples.erase(after.samples.begin(), after.samples.begin() + static_cast<std::ptrdiff_t>(2 * skip));
    EXPECT_LT(best_difference(full, frame_of_tick(240), after, 256), 0.03);
    double energy = 0;
    for (std::size_t i = 0; i < 2 * frame_of_tick(40) && i < from.samples.size(); ++i)
        energy += static_cast<double>(from.samples[i]) * from.samples[i];
    EXPECT_GT(energy, 0);
}

INSTANTIATE_TEST_SUITE_P(Table, Piece, ::testing::ValuesIn([] {
                             std::vector<std::string> names;
                             const json all = table();
                             for (const json& p : all["pieces"]) names.push_back(p["name"]);
                             return names;
                         }()),
                         [](const ::testing::TestParamInfo<std::string>& i) {
                             std::string n = i.param;
                             for (char& c : n)
                                 if (c == '-') c = '_';
                             return n;
                         });

}  // namespace
}  // namespace melo::testing
