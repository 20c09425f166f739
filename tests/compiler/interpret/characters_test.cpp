// The score characters: accidentals, letters, bar lines, octaves, markers.
#include <gtest/gtest.h>

#include "support/voice_harness.h"

namespace melodine::testing {
namespace {

// Plays short voice lines through Harness::interpret and compares the note numbers, the full
// events or the diagnostics they give. The function note_ons reduces an event list to its sounding
// notes, leaving out velocity 0, which ends a note; it tests the status first, so the third byte
// is read for note events alone. Modes such as line5 are set before interpret, and output is read
// after it.
std::vector<int> note_ons(const std::vector<Event>& events) {
    std::vector<int> notes;
    for (const Event& e : events)
        if ((e.bytes[0] & 0xF0) == 0x90 && e.bytes[2] != 0) notes.push_back(e.bytes[1]);
    return notes;
}

TEST(Characters, AccidentalsLastUntilTheBarLine) {
    Harness h({"M1|1 #4 4 ~4|4 4 4 4|"});
    // Degree 4 is 65; # makes it 66 and the next plain 4 keeps that, until ~ brings back 65.
    EXPECT_EQ(note_ons(h.interpret()), (std::vector<int>{60, 66, 66, 65, 65, 65, 65, 65}));
    EXPECT_EQ(h.output(), "");
}

TEST(Characters, LetterNotesInLine5Mode) {
    Harness h({"M1|CDEF|GAB0|"});
    h.job().music.settings.line5 = true;
    EXPECT_EQ(note_ons(h.interpret()), (std::vector<int>{60, 62, 64, 65, 67, 69, 71}));
    EXPECT_EQ(h.output(), "");
}

TEST(Characters, LetterNotesRelativeToTheKeyLetter) {
    Harness h({"M1|GABC|DEF0|"});
    h.job().music.settings.line5 = true;
    h.job().music.settings.line5_key_letter = 'G';
    // Offset 10 is 7 above the default 3, so degree 1 sounds as 60 + 7 = 67 and degree 7 as 71 + 7
    // = 78.
    h.job().music.settings.key_offset = 10;
    // G is degree 1 and F degree 7: in the key of G, F sounds as F sharp.
    EXPECT_EQ(note_ons(h.interpret()), (std::vector<int>{67, 69, 71, 72, 74, 76, 78}));
}

TEST(Characters, DiagnosticsOfCharacters) {
    // Octaves run from 0 to 7 and start at 3: four + signs reach 7 quietly and the fifth warns, as
    // does the fourth _. An unknown character takes no time, so 1 2K3 4 still fills its bar,
    // whereas C D E F outside line5 mode leaves it empty. The % keeps the short second bar quiet.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"M1|1 2K3 4|"}, "SONG.FTM(1): error 6110: 'K' : unknown character (bar 1).\n"},
        {{"M1|1 2 3 4]|"}, "SONG.FTM(1): error 6110: ']' : unknown character (bar 1).\n"},
        {{"M1|1 2 3 48|"}, "SONG.FTM(1): error 6110: '8' : unknown character (bar 1).\n"},
        {{"M1|C D E F|"},
         "SONG.FTM(1): error 6110: 'C' : unknown character (bar 1).\n"
         "SONG.FTM(1): error 6110: 'D' : unknown character (bar 1).\n"
         "SONG.FTM(1): error 6110: 'E' : unknown character (bar 1).\n"
         "SONG.FTM(1): error 6110: 'F' : unknown character (bar 1).\n"
         "SONG.FTM(1) : warning 6107: wrong timing value (bar 1).\n"},
        {{"M1|#0 2 3 4|"}, "SONG.FTM(1): error 6112: '#' : no note after it (bar 1).\n"},
        // The look-ahead across the line end already names the next line.
        {{"M1|1 2 3 4|#", "M1|1 2 3 4|"}, "SONG.FTM(2): error 6112: '#' : no note after it (bar 2).\n"},
        {{"M1|1 2 3 4|#"}, ""},
        {{"M1|++++1 2 3 4|"}, ""},
        {{"M1|+++++1 2 3 4|"}, "SONG.FTM(1) : warning 6109: octave too high (bar 1).\n"},
        {{"M1|___1 2 3 4|"}, ""},
        {{"M1|____1 2 3 4|"}, "SONG.FTM(1) : warning 6108: octave too low (bar 1).\n"},
        {{"M1|1 2 3|%1 2 3|"}, "SONG.FTM(1) : warning 6107: wrong timing value (bar 1).\n"},
    };
    for (const auto& [lines, messages] : cases) {
        Harness h(lines);
        h.interpret();
        EXPECT_EQ(h.output(), messages) << lines[0];
    }
}

TEST(Characters, AccidentalBeforeALetterInLine5Mode) {
    Harness h({"M1|#C D E F|"});
    h.job().music.settings.line5 = true;
    h.interpret();
    EXPECT_EQ(h.output(), "SONG.FTM(1): error 6112: '#' : no note after it (bar 1).\n");
}

TEST(Characters, BarsAreNumberedWithinALine) {
    Harness h({"M1|1|2|", "M1|3|", "M1|4|5", "M1||6|"});
    h.interpret();
    EXPECT_EQ(h.output(),
              "SONG.FTM(1) : warning 6107: wrong timing value (bar 1).\n"
              "SONG.FTM(1) : warning 6107: wrong timing value (bar 2).\n"
              "SONG.FTM(2) : warning 6107: wrong timing value (bar 1).\n"
              "SONG.FTM(3) : warning 6107: wrong timing value (bar 1).\n"
              "SONG.FTM(4) : warning 6107: wrong timing value (bar 2).\n"
              "SONG.FTM(4) : warning 6107: wrong timing value (bar 3).\n");
}

TEST(Characters, MarkersAndLetterNotes) {
    Harness h({"M1|P1QW X|"});
    const auto events = h.interpret();
    // Markers take no time and send their character code, P as 80 and Q as 81. Q waits for the end
    // of the first note at tick 48. W sounds as note 0 and X as note 60, a quarter each.
    EXPECT_EQ(events, (std::vector<Event>{{0, {0xB0, 102, 80}},
                                          {0, {0x90, 60, 64}},
                                          {48, {0x90, 60, 0}},
                                          {48, {0xB0, 102, 81}},
                                          {48, {0x90, 0, 64}},
                                          {96, {0x90, 0, 0}},
                                          {96, {0x90, 60, 64}},
                                          {144, {0x90, 60, 0}}}));
}

}  // namespace
}  // namespace melodine::testing
