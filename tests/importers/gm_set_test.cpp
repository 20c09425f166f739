// The General MIDI set's file names and its index.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "importers/gm_set.h"
#include "importers/op2_bank.h"
#include "support/op2_fixture.h"

namespace melodine::testing {
namespace {

// Checks the set's 175 entries, 128 programs followed by the 47 drum keys 35 to 81, and the text
// index made from them. The rows come from the fixture bank, are turned into text and are parsed
// back, and each field must survive the trip. Position ties it all together: drum key k stands at
// 128 + k - 35, so key 37 is at 130.
TEST(GmSet, ProgramsThenDrumKeys) {
    const auto entries = importers::gm_set_entries();
    ASSERT_EQ(entries.size(), 175u);
    struct Case {
        std::size_t at;
        const char* file;
        int number;
        bool drum;
        std::size_t bank_position;
    };
    for (const Case& c : {Case{0, "GM001.TMB", 1, false, 0}, Case{40, "GM041.TMB", 41, false, 40},
                          Case{127, "GM128.TMB", 128, false, 127}, Case{128, "GMD35.TMB", 35, true, 128},
                          Case{130, "GMD37.TMB", 37, true, 130}, Case{174, "GMD81.TMB", 81, true, 174}}) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(entries[c.at].file_name(), c.file);
        EXPECT_EQ(entries[c.at].number, c.number);
        EXPECT_EQ(entries[c.at].drum, c.drum);
        EXPECT_EQ(entries[c.at].bank_position, c.bank_position);
    }
}

// A failed read is reported with EXPECT, since ASSERT cannot be used in a function that returns a
// value; the caller still gets a bank.
importers::Op2Bank fixture() {
    importers::Op2Bank bank;
    std::string error;
    const auto bytes = op2_fixture_bank();
    EXPECT_TRUE(importers::read_op2_bank(bytes, bank, error)) << error;
    return bank;
}

TEST(GmSet, IndexRowsAndText) {
    const auto rows = importers::gm_index_rows(fixture());
    ASSERT_EQ(rows.size(), 175u);
    const std::string text = importers::gm_index_text(rows, "TEST.OP2");
    // Cutting the text at the second file name compares the heading and the whole first row,
    // column spacing included.
    EXPECT_EQ(text.substr(0, text.find("GM002.TMB")),
              "; General MIDI instrument set written by melo bank import from TEST.OP2\n"
              "; file       GM  note  offset  name\n"
              "GM001.TMB     1     -     -12  Test Piano\n");
    EXPECT_NE(text.find("\nGMD37.TMB    37    48       0  Test Stick\n"), std::string::npos);
    // A row without a name still ends with its column gap, and a dash stands for no fixed note.
    EXPECT_NE(text.find("\nGMD81.TMB    81     -       0  \n"), std::string::npos);
    EXPECT_TRUE(importers::is_gm_index(text));
    // This text has a plausible row under another heading, so a row alone does not make an index.
    EXPECT_FALSE(importers::is_gm_index("; my own notes\nGM001.TMB 1 - 0 Piano\n"));
}

TEST(GmSet, TheIndexReadsBack) {
    const auto rows = importers::gm_index_rows(fixture());
    std::vector<importers::GmIndexRow> back;
    ASSERT_TRUE(importers::parse_gm_index(importers::gm_index_text(rows, "TEST.OP2"), back));
    // The loop below indexes both lists by the same i, so a difference in size must end the test
    // here.
    ASSERT_EQ(back.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].file_name);
        EXPECT_EQ(back[i].file_name, rows[i].file_name);
        EXPECT_EQ(back[i].number, rows[i].number);
        EXPECT_EQ(back[i].fixed_note, rows[i].fixed_note);
        EXPECT_EQ(back[i].note_offset, rows[i].note_offset);
        EXPECT_EQ(back[i].name, rows[i].name);
    }
    EXPECT_EQ(back[130].fixed_note, 48);
    EXPECT_EQ(back[0].note_offset, -12);

    // In turn: fields missing, a number that is not one, and a note that is neither a number nor a
    // dash.
    for (const char* bad : {"GM001.TMB 1\n", "GM001.TMB x - 0 Piano\n", "GM001.TMB 1 n 0 Piano\n"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(importers::parse_gm_index(bad, back));
    }
}

}  // namespace
}  // namespace melodine::testing
