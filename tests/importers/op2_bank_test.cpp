// The #OPL_II# bank reader and the .TMB writer, on a bank made by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "importers/op2_bank.h"
#include "importers/tmb_file.h"
#include "support/op2_fixture.h"

namespace melodine::testing {
namespace {

// Checks read_op2_bank by the fields it fills and the error sentences it gives, then feeds the
// voices it read to register_set and tmb_file and compares the bytes with expected ones. The input
// comes from op2_fixture_bank: tests of a good bank go through read_fixture, while those that need
// damage or extra bytes change their own copy before reading it. The last test needs no bank and
// checks is_imported_tmb on whole files.
importers::Op2Bank read_fixture() {
    importers::Op2Bank bank;
    std::string error;
    const auto bytes = op2_fixture_bank();
    // GoogleTest's ASSERT macros return without a value, so a function that returns a bank has to
    // use EXPECT. After a failed read the caller still gets the bank as the reader left it.
    EXPECT_TRUE(importers::read_op2_bank(bytes, bank, error)) << error;
    return bank;
}

TEST(Op2Bank, ReadsTheFieldsOfAnInstrument) {
    const importers::Op2Bank bank = read_fixture();
    // Fatal, because the checks below index as far as instrument 130 and would run off the end of
    // a shorter bank.
    ASSERT_EQ(bank.instruments.size(), 175u);
    const importers::Op2Instrument& piano = bank.instruments[0];
    EXPECT_EQ(piano.name, "Test Piano");
    EXPECT_FALSE(piano.fixed_pitch());
    EXPECT_EQ(piano.fine_tune, 0x80);
    const importers::Op2Voice& v = piano.voices[0];
    EXPECT_EQ(v.modulator.characteristic, 0x21);
    EXPECT_EQ(v.modulator.attack_decay, 0xF2);
    EXPECT_EQ(v.modulator.sustain_release, 0x54);
    EXPECT_EQ(v.modulator.waveform, 0x01);
    EXPECT_EQ(v.modulator.key_scale, 0x80);
    EXPECT_EQ(v.modulator.level, 0x1A);
    EXPECT_EQ(v.feedback_connection, 0x3D);
    EXPECT_EQ(v.carrier.characteristic, 0x31);
    EXPECT_EQ(v.carrier.level, 0x05);
    EXPECT_EQ(v.note_offset, -12);
    // A value unlike the first voice's 0x21 shows that the second voice is read from its own
    // bytes.
    EXPECT_EQ(piano.voices[1].modulator.characteristic, 0xAA);

    const importers::Op2Instrument& stick = bank.instruments[130];
    EXPECT_EQ(stick.name, "Test Stick");
    EXPECT_TRUE(stick.fixed_pitch());
    EXPECT_EQ(stick.fixed_note, 48);
    EXPECT_EQ(stick.voices[0].note_offset, 0);
    EXPECT_EQ(bank.instruments[1].name, "");
}

TEST(Op2Bank, ANameThatFillsItsFieldHasNoEnd) {
    auto bytes = op2_fixture_bank();
    const std::string full(32, 'N');
    // Fills all 32 bytes of name 5 and leaves no room for a NUL, so the name ends only by the
    // width of its field. Name 6 must still come back empty.
    std::copy(full.begin(), full.end(), bytes.begin() + static_cast<std::ptrdiff_t>(op2_name_at(5)));
    importers::Op2Bank bank;
    std::string error;
    ASSERT_TRUE(importers::read_op2_bank(bytes, bank, error));
    EXPECT_EQ(bank.instruments[5].name, full);
    EXPECT_EQ(bank.instruments[6].name, "");
}

TEST(Op2Bank, RefusesWhatIsNotAWholeBank) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* message;
    };
    auto bad_magic = op2_fixture_bank();
    // Index 7 is the closing '#', so this shows that the last byte of the magic counts too. The
    // length stays right, which leaves the magic as the only fault.
    bad_magic[7] = '!';
    auto cut = op2_fixture_bank();
    cut.pop_back();
    const char* not_a_bank = "not an #OPL_II# instrument bank (it does not begin with \"#OPL_II#\")";
    // The magic is judged before the length: empty input gets the first message, the eight bytes
    // of magic alone the second. The size is 8 + 175 * (36 + 32) = 11908, with 32 bytes to a name
    // and 36 to the rest of an instrument.
    const std::vector<Case> cases = {
        {"empty", {}, not_a_bank},
        {"the magic alone",
         {'#', 'O', 'P', 'L', '_', 'I', 'I', '#'},
         "the bank is cut short: 8 bytes, where 175 instruments and their names take 11908"},
        {"a wrong magic", bad_magic, not_a_bank},
        {"a byte short", cut,
         "the bank is cut short: 11907 bytes, where 175 instruments and their names take 11908"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        importers::Op2Bank bank;
        std::string error;
        EXPECT_FALSE(importers::read_op2_bank(c.bytes, bank, error));
        EXPECT_EQ(error, c.message);
    }
}

TEST(Op2Bank, BytesAfterTheNamesAreIgnored) {
    auto bytes = op2_fixture_bank();
    // The filler is not zero, so it would show up in instrument 174, the last one, if the reader
    // took it for part of that name.
    bytes.resize(bytes.size() + 100, 0xEE);
    importers::Op2Bank bank;
    std::string error;
    EXPECT_TRUE(importers::read_op2_bank(bytes, bank, error));
    EXPECT_EQ(bank.instruments[174].name, "");
}

TEST(TmbFile, TheRegisterSetOfTheFirstVoice) {
    const importers::Op2Bank bank = read_fixture();
    const auto piano = importers::register_set(bank.instruments[0].voices[0]);
    // Both sides become vectors, so they compare by length and by element whatever their own types
    // are.
    EXPECT_EQ(std::vector<uint8_t>(piano.begin(), piano.end()),
              std::vector<uint8_t>(std::begin(kPianoRegisterSet), std::end(kPianoRegisterSet)));
    const auto stick = importers::register_set(bank.instruments[130].voices[0]);
    EXPECT_EQ(std::vector<uint8_t>(stick.begin(), stick.end()),
              std::vector<uint8_t>(std::begin(kStickRegisterSet), std::end(kStickRegisterSet)));
}

TEST(TmbFile, HeaderThenRegisterSet) {
    const importers::Op2Bank bank = read_fixture();
    const auto set = importers::register_set(bank.instruments[0].voices[0]);
    const auto bytes = importers::tmb_file("Test Piano", 0, set);
    EXPECT_EQ(bytes, imported_tmb("Test Piano", 0, kPianoRegisterSet));
    EXPECT_TRUE(importers::is_imported_tmb(bytes));

    // A name too long for the field keeps 31 characters and its NUL.
    const auto long_name = importers::tmb_file(std::string(40, 'x'), 174, set);
    EXPECT_EQ(long_name, imported_tmb(std::string(31, 'x'), 174, kPianoRegisterSet));
}

TEST(TmbFile, TellsItsOwnFilesFromOthers) {
    auto ours = imported_tmb("Test Piano", 3, kPianoRegisterSet);
    EXPECT_TRUE(importers::is_imported_tmb(ours));
    // An instrument file of the examples: the name, then zeros.
    std::vector<uint8_t> example(52, 0);
    std::copy_n("Piano", 5, example.begin());
    EXPECT_FALSE(importers::is_imported_tmb(example));
    // One byte more on a file that has just passed must make it fail, so its size matters as well
    // as its contents.
    ours.push_back(0);
    EXPECT_FALSE(importers::is_imported_tmb(ours));
}

}  // namespace
}  // namespace melodine::testing
