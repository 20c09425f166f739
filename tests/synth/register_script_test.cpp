// Register-write scripts: parsing, errors, the chip's bus timing, and
// playing a script through the synthesizer.
#include "synth/register_script.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "synth/synth.h"

namespace {

using fm::RegisterScript;
using fm::RegisterWrite;

// Scratch files of this process, apart from any other test run's.
std::filesystem::path scratch(const std::string& name) {
    // Only the path is composed here; nothing is created on disk, so each test writes its own file
    // and removes it at the end.
    return std::filesystem::temp_directory_path() / ("melodine_" + std::to_string(getpid()) + "_" + name);
}

// Order counts: two lists match only if every position holds the same sample, register and value.
// RegisterWrite is compared field by field.
bool same_writes(const std::vector<RegisterWrite>& a, const std::vector<RegisterWrite>& b) {
    // The size check has to come first, because the loop indexes b by a's length.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].sample != b[i].sample || a[i].reg != b[i].reg || a[i].value != b[i].value) return false;
    return true;
}

TEST(RegisterScript, ParsesWritesCommentsAndEnd) {
    // One text gathers the accepted spellings: bare hex, 0x and 0X prefixes, either letter case,
    // leading blanks, a tab as separator, a CRLF line end, an empty line, and comments both alone
    // and trailing.
    const char* text =
        "# a comment line\n"
        "0 01 20  # trailing comment\n"
        "\n"
        "0 0xbd 0XC0\n"
        "   12\tA0 44\r\n"
        "12 b0 32\n"
        "24858 end\n";
    RegisterScript script;
    std::string error;
    ASSERT_TRUE(fm::parse_register_script(text, script, error)) << error;
    // The length is the index on the end line, not that of the last write, which is at 12 here.
    EXPECT_EQ(script.length, 24858u);
    EXPECT_TRUE(
        same_writes(script.writes, {{0, 0x01, 0x20}, {0, 0xBD, 0xC0}, {12, 0xA0, 0x44}, {12, 0xB0, 0x32}}));
}

TEST(RegisterScript, EndAloneIsAnEmptyScript) {
    RegisterScript script;
    std::string error;
    // The text has no final newline, so this also covers a last line that simply stops.
    ASSERT_TRUE(fm::parse_register_script("100 end", script, error)) << error;
    EXPECT_EQ(script.length, 100u);
    EXPECT_TRUE(script.writes.empty());
}

// The error is the whole expected message, compared for equality, so a change of wording in the
// parser has to be repeated in the cases.
struct BadScript {
    const char* text;
    const char* error;
};

class RegisterScriptErrors : public testing::TestWithParam<BadScript> {};

TEST_P(RegisterScriptErrors, SaysWhatAndWhere) {
    RegisterScript script;
    std::string error;
    EXPECT_FALSE(fm::parse_register_script(GetParam().text, script, error));
    EXPECT_EQ(error, GetParam().error);
    // A message must stay on one line, since fm-render reports a failure as a single line.
    EXPECT_EQ(error.find('\n'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RegisterScriptErrors,
    testing::Values(BadScript{"0 01 20\n", "no '<sample> end' line"}, BadScript{"", "no '<sample> end' line"},
                    BadScript{"0 01 20\n5 zz 3\n9 end\n", "line 2: bad register 'zz' (hex 00-ff)"},
                    BadScript{"0 100 3\n9 end\n", "line 1: bad register '100' (hex 00-ff)"},
                    BadScript{"0 01 1ff\n9 end\n", "line 1: bad value '1ff' (hex 00-ff)"},
                    BadScript{"0 01 0x\n9 end\n", "line 1: bad value '0x' (hex 00-ff)"},
                    BadScript{"x 01 20\n9 end\n", "line 1: bad sample index 'x'"},
                    BadScript{"-1 01 20\n9 end\n", "line 1: bad sample index '-1'"},
                    BadScript{"0x10 01 20\n99 end\n", "line 1: bad sample index '0x10'"},
                    BadScript{"99999999999 end\n", "line 1: bad sample index '99999999999'"},
                    BadScript{"5 01 20\n4 02 00\n9 end\n", "line 2: sample index 4 is before 5"},
                    BadScript{"5 01 20\n4 end\n", "line 2: sample index 4 is before 5"},
                    BadScript{"0 01\n9 end\n", "line 1: expected '<sample> <reg> <value>' or '<sample> end'"},
                    BadScript{"0 01 20 30\n9 end\n",
                              "line 1: expected '<sample> <reg> <value>' or '<sample> end'"},
                    BadScript{"9 end\n10 01 20\n", "line 2: nothing may follow the 'end' line"},
                    BadScript{"9 end\n# fine\n10 end\n", "line 3: nothing may follow the 'end' line"}));

TEST(RegisterScript, LoadNamesTheFile) {
    const std::filesystem::path path = scratch("register_script_bad.txt");
    {
        // The inner scope closes the stream, so the text is on disk before the loader opens it.
        std::ofstream out(path);
        out << "0 01 20\n1 xx 00\n5 end\n";
    }
    RegisterScript script;
    std::string error;
    EXPECT_FALSE(fm::load_register_script(path.string(), script, error));
    EXPECT_EQ(error, path.string() + ": line 2: bad register 'xx' (hex 00-ff)");
    std::filesystem::remove(path);

    // With the file gone the same call takes the open-failure path. The error string is reused, so
    // this also shows that the old message is replaced, not appended to.
    EXPECT_FALSE(fm::load_register_script(path.string(), script, error));
    EXPECT_EQ(error, path.string() + ": cannot open");
}

TEST(RegisterScript, BusTimingQueuesWritesAtOneAndAHalfSamples) {
    // Sixteen writes at 0 end at 24 (16 * 1.5); a lone write lands 1.5
    // later, rounded up; a queue carries over into later indices.
    RegisterScript script;
    for (int i = 0; i < 16; ++i) script.writes.push_back({0, 0x20, static_cast<uint8_t>(i)});
    script.writes.push_back({1000, 0xB0, 0x12});  // alone: 1001.5
    script.writes.push_back({2000, 0xA0, 0x00});  // 2001.5
    script.writes.push_back({2000, 0xB0, 0x00});  // 2003
    // The write before it ends at 2003, after this one's own index of 2002, so it starts from
    // there: 2003 + 1.5 = 2004.5, which rounds up to 2005.
    script.writes.push_back({2002, 0xB0, 0x20});  // waits: 2004.5
    script.writes.push_back({2999, 0xB0, 0x20});  // 3000.5, past the end
    script.length = 3000;
    const RegisterScript timed = fm::with_bus_timing(script);
    ASSERT_EQ(timed.writes.size(), script.writes.size());
    // The integer formula is 1.5 * (i + 1) rounded up: i = 0 gives 4 / 2 = 2 for 1.5, and i = 1
    // gives 7 / 2 = 3 for exactly 3. Rounding applies to the result only; if each step were
    // rounded, the sixteenth write would land at 32 instead of 24.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(timed.writes[i].sample, static_cast<uint32_t>((3 * (i + 1) + 1) / 2));
    EXPECT_EQ(timed.writes[15].sample, 24u);
    EXPECT_EQ(timed.writes[16].sample, 1002u);
    EXPECT_EQ(timed.writes[17].sample, 2002u);
    EXPECT_EQ(timed.writes[18].sample, 2003u);
    EXPECT_EQ(timed.writes[19].sample, 2005u);
    // 3000.5 would round up to 3001, but a write is held to the script's length, which itself
    // stays unchanged.
    EXPECT_EQ(timed.writes[20].sample, 3000u);
    EXPECT_EQ(timed.length, 3000u);
}

// A note keyed at sample 100 must start exactly there whatever the block
// sizes in between: compare with the same writes done by hand.
TEST(RegisterScript, PlayAppliesWritesBeforeTheirSample) {
    // Bit 0x20 of register B0 is the key: 32 at sample 100 sets it and 12 at 5000 clears it,
    // leaving the pitch bits alone.
    const char* text =
        "0 01 20\n0 20 00\n0 40 3f\n0 60 00\n0 e0 01\n"
        "0 23 21\n0 43 00\n0 63 f0\n0 83 0f\n"
        "0 a0 44\n100 b0 32\n5000 b0 12\n6000 end\n";
    RegisterScript script;
    std::string error;
    ASSERT_TRUE(fm::parse_register_script(text, script, error)) << error;
    const std::vector<int16_t> played = fm::render_register_script(script);
    ASSERT_EQ(played.size(), 6000u);

    fm::Synth synth;
    std::vector<int16_t> by_hand(6000);
    // Only the setup writes are taken from the script; the key-on and key-off follow by hand
    // between the renders of 100, 4900 and 1000 samples, which add up to 6000.
    for (const RegisterWrite& w : script.writes)
        if (w.sample == 0) synth.write(w.reg, w.value);
    synth.render_mono(by_hand.data(), 100);
    synth.write(0xB0, 0x32);
    synth.render_mono(by_hand.data() + 100, 4900);
    synth.write(0xB0, 0x12);
    synth.render_mono(by_hand.data() + 5000, 1000);
    EXPECT_EQ(played, by_hand);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(played[i], 0) << i;
    // Without this, two silent renders would pass the comparison above.
    EXPECT_NE(played[110], 0);
}

// The tool: exit 0 and a WAV on a good script, exit 1 and one line on a bad
// one. Needs the fm-render target built next to the tests.
TEST(FmRenderTool, RendersOrFailsWithOneLine) {
    const std::filesystem::path tool =
        std::filesystem::path(MELODINE_BINARY_DIR) / "tools/fm-render/fm-render";
    ASSERT_TRUE(std::filesystem::exists(tool)) << "fm-render not built";
    const std::filesystem::path good = scratch("fm_render_good.txt"), bad = scratch("fm_render_bad.txt");
    const std::filesystem::path wav = scratch("fm_render.wav"), err = scratch("fm_render.err");
    // The temporary stream is destroyed at the end of the statement, so the script is complete
    // before the tool reads it.
    std::ofstream(good) << "0 01 20\n0 23 01\n0 63 f0\n0 a0 44\n0 b0 32\n1000 end\n";
    std::ofstream(bad) << "0 01 20\n0 zz 01\n1000 end\n";

    // The paths are quoted in case they hold spaces. The redirection truncates the error file on
    // each run, so after the bad script it holds that run's message alone.
    const auto run = [&](const std::filesystem::path& script) {
        const std::string command = "\"" + tool.string() + "\" \"" + script.string() + "\" \"" +
                                    wav.string() + "\" 2>\"" + err.string() + "\"";
        const int status = std::system(command.c_str());
        // std::system returns a wait status, not the exit code. A tool killed by a signal gives
        // -1, which matches neither expected code.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    ASSERT_EQ(run(good), 0);
    // RIFF header (44 bytes) plus 1000 16-bit samples.
    EXPECT_EQ(std::filesystem::file_size(wav), 44u + 2000u);
    std::ifstream head(wav, std::ios::binary);
    char riff[4];
    head.read(riff, 4);
    // The four bytes have no terminating zero, so the length is passed explicitly.
    EXPECT_EQ(std::string(riff, 4), "RIFF");

    EXPECT_EQ(run(bad), 1);
    std::ifstream message(err);
    std::string line, more;
    std::getline(message, line);
    EXPECT_EQ(line, "fm-render: " + bad.string() + ": line 2: bad register 'zz' (hex 00-ff)");
    // A second successful read would mean that the tool printed more than the one line.
    EXPECT_FALSE(std::getline(message, more));

    for (const auto& p : {good, bad, wav, err}) std::filesystem::remove(p);
}

}  // namespace
