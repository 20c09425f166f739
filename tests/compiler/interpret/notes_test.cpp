// Lengths, pitches, ties, extensions and the velocity ramp of notes.
#include <gtest/gtest.h>

#include "compiler/interpret/notes.h"
#include "support/voice_harness.h"

namespace melodine::testing {
namespace {

TEST(Notes, GroupDurations) {
    const std::pair<std::vector<std::string>, std::vector<uint32_t>> cases[] = {
        {{"M1|1 "}, {480}},  // the trailing blank is kept when stored directly
        {{"M1|1/"}, {240}},
        {{"M1|1//"}, {120}},
        {{"M1|1/////"}, {15}},
        {{"M1|1//////"}, {}},
        {{"M1|12/"}, {240, 240}},
        {{"M1|123T"}, {320, 320, 320}},
        {{"M1|1T/"}, {160}},
        {{"M1|1T/////"}, {320}},
        {{"M1|1./"}, {360}},
        {{"M1|1/."}, {240}},
        {{"M1|12[VEL=100]3/"}, {480, 480, 480}},
        {{"M1|1_2/"}, {240, 240}},
        {{"M1|1 2"}, {480}},  // the last note of a voice lasts nothing
        {{"M1|1 23", "M1|/4/|"}, {480, 240, 240, 240, 0}},
        {{"M1|0.|"}, {720}},
        {{"M1|1-1|"}, {480, 480, 480}},
        {{"M1|1 2 3-|-"}, {480, 480, 480, 480, 480}},
        // Groups that end beyond the next 16 bytes, at the last of them, or
        // on the voice's next line; runs of marks longer than 16.
        {{"M1|1234567123456712/"}, std::vector<uint32_t>(16, 240)},
        {{"M1|123456712345671T//"}, std::vector<uint32_t>(15, 80)},
        {{"M1|12", "M1|3/|"}, {240, 240, 240}},
        {{"M1|1/" + std::string(20, ' ') + "2/|"}, {240, 240}},
        {{"M1|1/T/T/T/T/T/T/T/T/T/2 "}, {240, 480}},
    };
    for (const auto& [lines, expected] : cases) {
        Harness h(lines);
        auto lengths = h.step_lengths();
        lengths.erase(std::remove(lengths.begin(), lengths.end(), 0u), lengths.end());
        auto want = expected;
        want.erase(std::remove(want.begin(), want.end(), 0u), want.end());
        EXPECT_EQ(lengths, want) << lines.back();
    }
}

// A group whose end never comes, or ends in five slashes and more, lasts
// nothing, each of its notes alike, however many lines (of other voices
// too) it spans. Its look-ahead leaves the voice's current line at the
// line where it stopped, so an error within it names that line, each time.
TEST(Notes, GroupsThatLastNothingAcrossLines) {
    struct Case {
        std::vector<std::string> lines;
        std::vector<uint32_t> lengths;
        std::string messages;
    };
    const Case cases[] = {
        {{"M1|1 23", "M2|1", "M1|4K5", "M2|2", "M1|67"},
         {480},
         "SONG.FTM(5): error 6110: 'K' : unknown character (bar 1).\n"},
        {{"M1|12", "M1|3K4", "M1|5//////6/"},
         {240},
         "SONG.FTM(3): error 6110: 'K' : unknown character (bar 1).\n"},
        {{"M1|1", "M1|1", "M1|1", "M1|1", "M1|1"}, {}, ""},
        {{"M1|1K", "M2|1", "M1|K1", "M1|1"},
         {},
         "SONG.FTM(4): error 6110: 'K' : unknown character (bar 1).\n"
         "SONG.FTM(3): error 6110: 'K' : unknown character (bar 1).\n"},
    };
    for (const Case& c : cases) {
        Harness h(c.lines);
        auto lengths = h.step_lengths();
        EXPECT_EQ(lengths, c.lengths) << c.lines[0];
        EXPECT_EQ(h.output(), c.messages) << c.lines[0];
    }
}

TEST(Notes, NoteNumbers) {
    Harness h({"M1|1"});
    h.job().music.current_voice = &h.voice(1);
    EXPECT_EQ(note_number(h.job().music, '1'), 60);
    EXPECT_EQ(note_number(h.job().music, '7'), 71);
    EXPECT_EQ(note_number(h.job().music, '0'), 0);
    h.voice(1).octave = 0;
    EXPECT_EQ(note_number(h.job().music, '1'), 24);
    h.voice(1).octave = 7;
    h.voice(1).accidentals[6] = 1;
    h.job().music.settings.key_offset = 11;
    EXPECT_EQ(note_number(h.job().music, '7'), 128);
}

TEST(Notes, NoteAbove127IsClampedInTheStream) {
    Harness h({"M1|[G]++++#7|"});  // octave 6; one '+' reaches 7, three more warn
    h.job().music.settings.key_offset = 11;
    const auto events = h.interpret();
    ASSERT_FALSE(events.empty());
    for (const Event& e : events)
        for (std::size_t i = 1; i < e.bytes.size(); ++i) EXPECT_LE(e.bytes[i], 127);
}

TEST(Notes, TiesAndExtensions) {
    struct Case {
        std::string text;
        std::vector<Event> events;
        std::string messages;
    };
    // Ticks: 480 units are 48 ticks at the default rate and tempo.
    const Case cases[] = {
        {"1-1|", {{0, {0x90, 60, 64}}, {96, {0x90, 60, 0}}, {96, {0x90, 60, 64}}, {144, {0x90, 60, 0}}}, ""},
        {"1-^1|", {{0, {0x90, 60, 64}}, {144, {0x90, 60, 0}}}, ""},
        {"1^2|", {{0, {0x90, 60, 64}}, {48, {0x90, 60, 0}}, {48, {0x90, 62, 64}}, {96, {0x90, 62, 0}}}, ""},
        {"1^_1|", {{0, {0x90, 60, 64}}, {48, {0x90, 60, 0}}, {48, {0x90, 48, 64}}, {96, {0x90, 48, 0}}}, ""},
        {"0-|", {}, "SONG.FTM(1): error 6111: '-' : no note before it (bar 1).\n"},
        {"0^|", {}, "SONG.FTM(1) : warning 6113: tie not following a note char (bar 1).\n"},
        {"1/-|",
         {{0, {0x90, 60, 64}}, {24, {0x90, 60, 0}}},
         "SONG.FTM(1): error 6111: '-' : no note before it (bar 1).\n"},
        {"1/^2|",
         {{0, {0x90, 60, 64}}, {24, {0x90, 60, 0}}, {24, {0x90, 62, 64}}, {72, {0x90, 62, 0}}},
         "SONG.FTM(1) : warning 6113: tie not following a note char (bar 1).\n"},
        {"1 2-", {{0, {0x90, 60, 64}}, {48, {0x90, 60, 0}}, {48, {0x90, 62, 64}}, {144, {0x90, 62, 0}}}, ""},
    };
    for (const Case& c : cases) {
        Harness h({"M1|" + c.text});
        auto events = h.interpret();
        EXPECT_EQ(events, c.events) << c.text;
        const std::string out = h.output();
        EXPECT_EQ(out.substr(0, c.messages.size()), c.messages) << c.text;
    }
}

TEST(Notes, HeldNoteAcrossABarLine) {
    Harness h({"M1|1 2 3-|-0 0 0|"});
    const auto events = h.interpret();
    EXPECT_EQ(events.back(), (Event{240, {0x90, 64, 0}}));  // 960 + 1440 units
    EXPECT_EQ(h.output(), "");                              // the second bar begins with 480 units counted
}

TEST(Notes, VelocityRampsDownThroughNotesAndRests) {
    Harness h({"M1|[VEL=64.30]1 0 1 0 1 1 1 1 1 1|"});
    std::vector<int> velocities;
    for (const Event& e : h.interpret())
        if (e.bytes[2] != 0) velocities.push_back(e.bytes[2]);
    EXPECT_EQ(velocities, (std::vector<int>{64, 54, 44, 39, 34, 30, 30, 30}));
}

TEST(Notes, VelocityRampsUpWithItsStep) {
    Harness h({"M1|[VEL=10.127.32]1111|"});
    std::vector<int> velocities;
    for (const Event& e : h.interpret())
        if (e.bytes[2] != 0) velocities.push_back(e.bytes[2]);
    EXPECT_EQ(velocities, (std::vector<int>{10, 42, 74, 106}));
}

}  // namespace
}  // namespace melodine::testing
