// The instrument bank: where files are looked for, sharing, limits.
#include <gtest/gtest.h>

#include "app/command_line.h"
#include "compiler/emit/instruments.h"
#include "support/temp_dir.h"
#include "support/voice_harness.h"

namespace melodine::testing {
namespace {

// An instrument file: 36 bytes passed over, then the register set.
std::string tmb(uint8_t first, std::size_t size = 52) {
    std::string s(size, '\0');
    // Byte 36 gets first and byte 51 gets first + 15, so tmb(0x20) ends in 0x2F. The second bound
    // lets a size of 51 make a file one byte short without writing past its end.
    for (std::size_t i = 36; i < 52 && i < size; ++i) s[i] = static_cast<char>(first + i - 36);
    return s;
}

std::string upper(std::string s) {
    // Through unsigned char, since toupper is undefined for a negative char.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A set SOUND is trimmed of blanks, raised to capitals and given "/TMB", even when it already ends
// in a slash. Set but blank still counts as set and gives "/TMB"; only an unset one falls back to
// the current directory, with nothing added.
TEST(InstrumentDirectory, FromSoundOrTheCurrentDirectory) {
    TempDir dir;
    const std::pair<const char*, std::string> cases[] = {
        {"/opt/fm", "/OPT/FM/TMB"},
        {"  /opt/fm  ", "/OPT/FM/TMB"},
        {"", "/TMB"},
        {"   ", "/TMB"},
        {"/opt/fm/", "/OPT/FM//TMB"},
        {nullptr, upper(std::filesystem::current_path())},
    };
    for (const auto& [sound, directory] : cases) {
        TestJob t;
        t.job.report.message_level = 2;
        t.sound_set = sound != nullptr;
        t.sound = sound ? sound : "";
        set_instrument_directory(t.job.bank, t.job.environment, t.job.current_directory, t.job.report);
        EXPECT_EQ(t.job.bank.directory, directory);
        EXPECT_EQ(t.output(), "Instrumnet directory - " + directory + "\n");
    }
}

TEST(JoinPath, Cases) {
    const std::tuple<std::string, std::string, std::string> cases[] = {
        {"/A", "P", "/A/P"},
        {"/A/", "P", "/A/P"},
        {"C:\\X\\", "P", "C:\\X\\P"},
        {"", "P", "P"},
    };
    // Copies, not references: join_path changes its first argument in place and the table is
    // const.
    for (auto [dir, name, joined] : cases) {
        join_path(dir, name);
        EXPECT_EQ(dir, joined);
    }
}

class BankTest : public ::testing::Test {
protected:
    // The mixed letter cases on disk check that names are found whatever their case. SHORT has 51
    // bytes, one fewer than a whole file.
    BankTest() {
        dir.write("piano.tmb", tmb(0x10));
        dir.write("Organ.TMB", tmb(0x20));
        std::filesystem::create_directories(dir.file("sub"));
        dir.write("sub/PIANO.TMB", tmb(0x30));
        dir.write("sub/SHORT.TMB", tmb(0x40, 51));
    }
    TempDir dir;
};

TEST_F(BankTest, NamesAreLoadedOnceAndShared) {
    // The last name of M1 has another directory and extension, but the bank goes by the bare name,
    // so it shares entry 0 with PIANO.
    Harness h({"M1|[INS=PIANO]1 [INS=ORGAN]2 [INS=PIANO]3 [INS=SUB\\PIANO.XYZ]4|", "M2|0 0 0 [INS=PIANO]1|"});
    h.job().bank.directory = dir.path();
    const auto events = h.interpret();
    EXPECT_EQ(h.output(), "");
    EXPECT_EQ(h.job().bank.count, 2);
    EXPECT_EQ(h.job().bank.names[0], "PIANO");
    EXPECT_EQ(h.job().bank.names[1], "ORGAN");
    // 0x30 here would mean that sub/PIANO.TMB had been read.
    EXPECT_EQ(h.job().bank.register_sets[0][0], 0x10);  // the first file read wins
    EXPECT_EQ(h.job().bank.register_sets[1][15], 0x2F);
    std::vector<Event> programs;
    for (const Event& e : events)
        if ((e.bytes[0] & 0xF0) == 0xC0) programs.push_back(e);
    // Quarters are 48 ticks apart. A program change is sent even where the bank already holds the
    // name, and M2 sends its own on channel 1.
    EXPECT_EQ(programs,
              (std::vector<Event>{
                  {0, {0xC0, 0}}, {48, {0xC0, 1}}, {96, {0xC0, 0}}, {144, {0xC0, 0}}, {144, {0xC1, 0}}}));
}

TEST_F(BankTest, FailedLoadsReportAndTryAgain) {
    // A failed name is not remembered, so NONE is tried and reported twice. A name with a drive is
    // used as it stands, without the bank's directory in front.
    Harness h({"M1|[INS=NONE]1 [INS=NONE]2 [INS=SUB/SHORT]3 [INS=A:PIANO]4|"});
    h.job().bank.directory = dir.path();
    h.interpret();
    const std::string d = dir.path();
    EXPECT_EQ(h.output(), "SONG.FTM(1): error 6100: " + d +
                              "/NONE.TMB : open file failed (bar 1).\n"
                              "SONG.FTM(1): error 6100: " +
                              d +
                              "/NONE.TMB : open file failed (bar 1).\n"
                              "SONG.FTM(1): error 6101: SUB/SHORT.TMB : read file failed (bar 1).\n"
                              "SONG.FTM(1): error 6100: A:PIANO.TMB : open file failed (bar 1).\n");
    EXPECT_EQ(h.job().bank.count, 0);
    // Four notes, each with an on and an off.
    EXPECT_TRUE(h.events().size() == 8u);  // notes only, no program change
}

TEST_F(BankTest, At128InstrumentsANewNameIsRefused) {
    std::string line = "M1|";
    for (int i = 0; i < 129; ++i) {
        dir.write("I" + std::to_string(i) + ".TMB", tmb(static_cast<uint8_t>(i)));
        line += "[INS=I" + std::to_string(i) + "]";
    }
    // I0 to I127 fill the bank, I128 is refused, and I5 is already held, so it can still be chosen
    // with the bank full.
    Harness h({line + "[INS=I5]1 2 3 4|"}, 2);
    h.job().bank.directory = dir.path();
    h.interpret();
    EXPECT_EQ(h.job().bank.count, 128);
    const std::string out = h.output();
    EXPECT_NE(out.find("SONG.FTM(1): error 6117: I128.TMB : too many instrument (bar 1).\n"),
              std::string::npos);
    EXPECT_NE(out.find("Channel 01 = I5 (line 1 - bar 1)\n"), std::string::npos);
    // 128 program changes, then I5 again: position 5.
    const auto events = h.events();
    EXPECT_EQ(events[128], (Event{0, {0xC0, 5}}));
}

TEST_F(BankTest, ModuleCarriesTheRegisterSets) {
    dir.write("song.ftm", ".TMBPATH " + dir.path() + "\nM1|[INS=ORGAN]1 2 [INS=PIANO]3 4|\n");
    FileService files;
    ScriptedKeyboard keys;
    FILE* out = std::fopen("/dev/null", "w");
    CompileSession session(files, keys, out, out);
    const char* argv[] = {"melodine", "song"};
    EXPECT_EQ(run_command_line(session, 2, argv), 0);
    std::fclose(out);
    const auto m = dir.read("song.ork");
    // Header words are stored low byte first.
    EXPECT_EQ(m[6] | m[7] << 8, 40);  // instruments right after the header
    // 40 + 2 x 16 = 72.
    EXPECT_EQ(m[8] | m[9] << 8, 72);  // music after two register sets
    EXPECT_EQ(m[36] | m[37] << 8, 2);
    // Sets stand in the order they were first asked for: ORGAN at 40, PIANO 16 bytes later at 56.
    EXPECT_EQ(m[40], 0x20);
    EXPECT_EQ(m[56], 0x10);
    EXPECT_EQ(m[72], 0x00);  // delta of the first program change
    EXPECT_EQ(m[73], 0xC0);
}

}  // namespace
}  // namespace melodine::testing
