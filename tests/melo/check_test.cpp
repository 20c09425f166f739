// melo check: the compiler's diagnostics in the form editors read, the bar
// counted within its voice, and the hints for what the compiler takes
// silently. Every expected line is worked out from the score by hand.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "melo_run.h"
#include "support/score_texts.h"

namespace melo::testing {
namespace {

using melodine::testing::long_line;

// One row of the table: a score, the exit status of a plain check on it, and the whole of standard
// error. The name becomes the end of the test's name, so it has to be unique and made of letters
// and digits.
struct CheckCase {
    const char* name;
    std::string score;
    // 1 in the rows whose output has an error line, 0 in those with only warnings or notes or
    // nothing at all.
    int status;
    // Compared as a whole list, so an extra, missing or reordered line fails the row. The
    // compiler's numbered diagnostics come first and the notes after them.
    std::vector<std::string> lines;  // standard error, in order
};

class Check : public ::testing::TestWithParam<CheckCase> {};

// The score is written as s.ftm and the program runs in that folder, so the bare relative name is
// what heads each expected line.
TEST_P(Check, PrintsTheHandWorkedLines) {
    const CheckCase& c = GetParam();
    TempDir dir(false);
    dir.write("s.ftm", c.score);
    const RunResult r = run_melo({"check", "s.ftm"}, dir.path());
    EXPECT_EQ(r.status, c.status);
    // Without --json the findings go to standard error alone.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(lines_of(r.err), c.lines) << r.err;
}

// Columns count from 1: in "M1|1 2 K 3 4|" the header with its bar line takes 1 to 3, the notes
// stand at 4 and 6, and K at 8. An unknown character adds no length: that bar still has its four
// quarters and gets no timing warning, while "5 6 7 K" is left with three and gets one, placed at
// the closing bar line. In the umlaut row K is character 14 but byte 15, so a count of bytes would
// fail there.
INSTANTIATE_TEST_SUITE_P(
    FaultyScores, Check,
    ::testing::Values(
        CheckCase{"UnknownCharacter",
                  "M1|1 2 K 3 4|\n",
                  1,
                  {"s.ftm:1:8: error: 'K' : unknown character (bar 1 of M1) [6110]"}},
        // The compiler counts bars within the line; melo within the voice.
        CheckCase{"BarOfTheVoice",
                  "M1|1 2 3 4|\nM1|5 6 7 K|\n",
                  1,
                  {"s.ftm:2:10: error: 'K' : unknown character (bar 2 of M1) [6110]",
                   "s.ftm:2:11: warning: wrong timing value (bar 2 of M1) [6107]",
                   "s.ftm:2:11: note: bar 2 of M1 holds 3 beats where the time signature asks for 4 beats "
                   "(1 beat short)"}},
        // 720 + 240 + 240 units.
        CheckCase{
            "ShortBarInBeats",
            "M1|1. 2/ 3/|\n",
            0,
            {"s.ftm:1:12: warning: wrong timing value (bar 1 of M1) [6107]",
             "s.ftm:1:12: note: bar 1 of M1 holds 2 1/2 beats where the time signature asks for 4 beats "
             "(1 1/2 beats short)"}},
        CheckCase{
            "KeyFlatAfterTheLetter",
            ".KEY Bb\nM1|1 2 3 4|\n",
            0,
            {"s.ftm:1:7: note: .KEY Bb is read as B major (a sign after the letter is not read): for B flat "
             "write .KEY @B"}},
        CheckCase{"KeySharpAfterTheLetter",
                  ".KEY F#\nM1|1 2 3 4|\n",
                  0,
                  {"s.ftm:1:7: note: .KEY F# is read as F major (a sign after the letter is not read): for F "
                   "sharp write .KEY #F"}},
        CheckCase{
            "KeyMinor",
            ".KEY Am\nM1|1 2 3 4|\n",
            0,
            {"s.ftm:1:7: note: .KEY Am is read as A major (keys are major): for A minor write the key of "
             "its relative major, .KEY C"}},
        CheckCase{"KeySwitchInTheMusic",
                  "M1|[1=Eb]1 2 3 4|\n",
                  0,
                  {"s.ftm:1:8: note: [1=] Eb is read as E major (a sign after the letter is not read): for E "
                   "flat write [1=] @E"}},
        CheckCase{
            "HeaderSwallowsMusic",
            "M1|1 2 3 4|\nM2 5 6 7 1|\n",
            0,
            {"s.ftm:2:4: note: the voice header runs to the first '|', so '5 6 7 1' is part of it and is "
             "not played: write M2|5 6 7 1"}},
        CheckCase{"UnplayedLastNote",
                  "M1|1 2 3 4|5 6 7 1\n",
                  0,
                  {"s.ftm:1:18: note: the last note of M1 is not played: with nothing after it, it has no "
                   "length; end the voice with '|'"}},
        CheckCase{"IgnoredHeaderLine",
                  "M1|1 2 3 4|\n.TEMPO 90\n",
                  0,
                  {"s.ftm:2:1: note: this header line comes after the first music line (line 1) and is "
                   "ignored: move it above that line"}},
        CheckCase{
            "CutLine",
            long_line(),
            0,
            {"s.ftm:1: warning: line too long [6100]",
             "s.ftm:1:158: note: the last note of M1 is not played: with nothing after it, it has no "
             "length; end the voice with '|'",
             "s.ftm:1:160: note: the line is longer than 158 characters: from column 160 on it is read as "
             "a line of its own, a header line after the music, and the music there is lost; break the "
             "line before this column"}},
        // Columns count characters: the umlaut (two bytes) is column 4, and
        // it is one unknown character, not two.
        CheckCase{"ColumnsInCharacters",
                  ".TITLE \xC3\xBC\nM1|\xC3\xBC 1 2 3 4 K|\n",
                  1,
                  {"s.ftm:2:4: error: '\xC3\xBC' : unknown character (bar 1 of M1) [6110]",
                   "s.ftm:2:14: error: 'K' : unknown character (bar 1 of M1) [6110]"}},
        CheckCase{"Clean", ".TITLE Fine\nM1|1 2 3 4|\n", 0, {}}),
    [](const ::testing::TestParamInfo<CheckCase>& i) { return std::string(i.param.name); });

// Both faulty scores pass a plain check and fail under --werror. note.ftm raises a note and no
// warning, which shows that a note alone is enough to fail the run.
TEST(CheckOptions, WerrorCountsWarningsAndNotes) {
    TempDir dir(false);
    dir.write("note.ftm", ".KEY Bb\nM1|1 2 3 4|\n");
    dir.write("warn.ftm", "M1|1 2 3|\n");
    dir.write("clean.ftm", "M1|1 2 3 4|\n");
    EXPECT_EQ(run_melo({"check", "note.ftm"}, dir.path()).status, 0);
    EXPECT_EQ(run_melo({"check", "--werror", "note.ftm"}, dir.path()).status, 1);
    EXPECT_EQ(run_melo({"check", "warn.ftm"}, dir.path()).status, 0);
    EXPECT_EQ(run_melo({"check", "--werror", "warn.ftm"}, dir.path()).status, 1);
    // The control: --werror by itself does not fail a score without findings.
    EXPECT_EQ(run_melo({"check", "--werror", "clean.ftm"}, dir.path()).status, 0);
}

// The clean score goes first and prints nothing. The other score's bar is still bar 1 of M1, so
// the count of a voice's bars starts afresh with each score.
TEST(CheckOptions, SeveralScoresEachUnderItsOwnPath) {
    TempDir dir(false);
    dir.write("a.ftm", "M1|1 2 3|\n");
    dir.write("b.ftm", "M1|1 2 3 4|\n");
    const RunResult r = run_melo({"check", "b.ftm", "a.ftm"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(lines_of(r.err),
              (std::vector<std::string>{
                  "a.ftm:1:9: warning: wrong timing value (bar 1 of M1) [6107]",
                  "a.ftm:1:9: note: bar 1 of M1 holds 3 beats where the time signature asks for 4 "
                  "beats (1 beat short)"}));
}

// With --json the findings move to standard output and standard error stays empty, while the exit
// status is still 1 for an error. The score gives one error and one note, so the two totals cannot
// be mistaken for the warnings' zero.
TEST(CheckOptions, JsonDocument) {
    TempDir dir(false);
    dir.write("s.ftm", ".KEY Bb\nM1|1 2 K 3 4|\n");
    const RunResult r = run_melo({"check", "--json", "s.ftm"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
    const nlohmann::json doc = nlohmann::json::parse(r.out);
    EXPECT_EQ(doc["errors"], 1);
    EXPECT_EQ(doc["warnings"], 0);
    EXPECT_EQ(doc["notes"], 1);
    EXPECT_EQ(doc["ok"], false);
    // The size checks here and below are ASSERTs because indexing a const json array past its end
    // is undefined behaviour.
    ASSERT_EQ(doc["files"].size(), 1u);
    const nlohmann::json& file = doc["files"][0];
    EXPECT_EQ(file["path"], "s.ftm");
    ASSERT_EQ(file["diagnostics"].size(), 2u);
    const nlohmann::json& e = file["diagnostics"][0];
    EXPECT_EQ(e["severity"], "error");
    EXPECT_EQ(e["code"], 6110);
    EXPECT_EQ(e["line"], 2);
    EXPECT_EQ(e["column"], 8);
    EXPECT_EQ(e["voice"], "M1");
    EXPECT_EQ(e["bar"], 1);
    // The text has neither the path, the severity nor the "[6110]" of the plain output: those are
    // fields of their own. The bar and voice are given both ways.
    EXPECT_EQ(e["message"], "'K' : unknown character (bar 1 of M1)");
    const nlohmann::json& n = file["diagnostics"][1];
    EXPECT_EQ(n["severity"], "note");
    EXPECT_EQ(n["line"], 1);
    EXPECT_EQ(n["column"], 7);
    // A hint has no compiler number; its code is null.
    EXPECT_TRUE(n["code"].is_null());
}

// The document as written out, byte for byte: one score's entry is
// written while its findings come, several wait for the totals that head
// the document. Keys in order, two spaces a level, as a JSON library's
// pretty printer writes them.
std::string short_bar_entry() {
    // The entry for "M1|1 2 3|", indented to its place inside "files" and without a closing comma
    // or newline, so that callers can join entries. The fix has equal "from" and "to", which makes
    // it an insertion: offset 3, counted from 0, is column 4, counted from 1, just after the first
    // '|'. Applied, it gives "M1|%1 2 3|".
    return "    {\n"
           "      \"diagnostics\": [\n"
           "        {\n"
           "          \"bar\": 1,\n"
           "          \"code\": 6107,\n"
           "          \"column\": 9,\n"
           "          \"line\": 1,\n"
           "          \"message\": \"wrong timing value (bar 1 of M1)\",\n"
           "          \"severity\": \"warning\",\n"
           "          \"voice\": \"M1\"\n"
           "        },\n"
           "        {\n"
           "          \"bar\": 1,\n"
           "          \"code\": null,\n"
           "          \"column\": 9,\n"
           "          \"fix\": {\n"
           "            \"edits\": [\n"
           "              {\n"
           "                \"from\": {\n"
           "                  \"column\": 4,\n"
           "                  \"line\": 1,\n"
           "                  \"offset\": 3\n"
           "                },\n"
           "                \"text\": \"%\",\n"
           "                \"to\": {\n"
           "                  \"column\": 4,\n"
           "                  \"line\": 1,\n"
           "                  \"offset\": 3\n"
           "                }\n"
           "              }\n"
           "            ],\n"
           "            \"title\": \"Mark the pickup with '%'\"\n"
           "          },\n"
           "          \"hint\": \"bar-length\",\n"
           "          \"line\": 1,\n"
           "          \"message\": \"bar 1 of M1 holds 3 beats where the time signature asks for 4 beats (1 "
           "beat short)\",\n"
           "          \"severity\": \"note\",\n"
           "          \"voice\": \"M1\"\n"
           "        }\n"
           "      ],\n"
           "      \"path\": \"s.ftm\"\n"
           "    }";
}

// Compares the raw text, since parsing would hide a change in key order, indentation or the final
// newline.
TEST(CheckJson, TheDocumentByteForByte) {
    TempDir dir(false);
    dir.write("s.ftm", "M1|1 2 3|\n");
    dir.write("clean.ftm", "M1|1 2 3 4|\n");
    const std::string clean = "    {\n      \"diagnostics\": [],\n      \"path\": \"clean.ftm\"\n    }";
    // A score that cannot be opened has "error" in place of "diagnostics".
    const std::string gone =
        "    {\n      \"error\": \"gone.ftm: cannot open: No such file or directory\",\n"
        "      \"path\": \"gone.ftm\"\n    }";
    // Builds the document around the joined entries. "errors" is fixed at 0 because no case here
    // has a score error: a file that cannot be opened is not counted there and shows only in "ok"
    // and the exit status.
    const auto doc = [](int warnings, int notes, bool ok, const std::string& files) {
        return "{\n  \"errors\": 0,\n  \"files\": [\n" + files +
               "\n  ],\n  \"notes\": " + std::to_string(notes) + ",\n  \"ok\": " + (ok ? "true" : "false") +
               ",\n  \"warnings\": " + std::to_string(warnings) + "\n}\n";
    };
    // --werror turns "ok" to false and the status to 1 but leaves the totals and the severities as
    // they were. In the last case the missing file stands in the middle, to show that the score
    // after it is still checked.
    const struct {
        std::vector<std::string> args;
        int status;
        std::string out;
    } cases[] = {
        {{"s.ftm"}, 0, doc(1, 1, true, short_bar_entry())},
        {{"--werror", "s.ftm"}, 1, doc(1, 1, false, short_bar_entry())},
        {{"clean.ftm"}, 0, doc(0, 0, true, clean)},
        {{"gone.ftm"}, 1, doc(0, 0, false, gone)},
        {{"s.ftm", "gone.ftm", "clean.ftm"},
         1,
         doc(1, 1, false, short_bar_entry() + ",\n" + gone + ",\n" + clean)},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"check", "--json"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult r = run_melo(args, dir.path());
        SCOPED_TRACE(c.args.back());
        EXPECT_EQ(r.status, c.status);
        // Holds for gone.ftm too: with --json the failure to open is told in the document alone.
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, c.out);
    }
}

// A finding on every line: each short bar's warning in the order of the
// lines, then each one's note; the bars after the first filled with a rest.
TEST(CheckJson, AFindingOnEveryLine) {
    // Every line goes on with the same voice, so line i + 1 is also bar i + 1 of M1, and the 3,000
    // lines give 6,000 findings.
    constexpr int kLines = 3000;
    std::string score;
    for (int i = 0; i < kLines; ++i) score += "M1|1 2 3|\n";
    TempDir dir(false);
    dir.write("s.ftm", score);
    const RunResult r = run_melo({"check", "--json", "s.ftm"}, dir.path());
    EXPECT_EQ(r.status, 0);
    const nlohmann::json doc = nlohmann::json::parse(r.out);
    EXPECT_EQ(doc["warnings"], kLines);
    EXPECT_EQ(doc["notes"], kLines);
    const nlohmann::json& d = doc["files"][0]["diagnostics"];
    ASSERT_EQ(d.size(), 2u * kLines);
    for (int i = 0; i < kLines; ++i) {
        const nlohmann::json& w = d[static_cast<std::size_t>(i)];
        const nlohmann::json& n = d[static_cast<std::size_t>(kLines) + static_cast<std::size_t>(i)];
        // ASSERT, so that a shift in the order stops at the first wrong entry and does not report
        // thousands.
        ASSERT_EQ(w["severity"], "warning");
        ASSERT_EQ(w["line"], i + 1);
        ASSERT_EQ(n["severity"], "note");
        ASSERT_EQ(n["line"], i + 1);
        ASSERT_EQ(n["bar"], i + 1);
        // The first bar is left out because its fix is the pickup mark, as in short_bar_entry().
        // For the others " 0" goes in before the closing '|', making "M1|1 2 3 0|" with four
        // beats. A line is 10 bytes with its newline and its '|' is at byte 8, so the second
        // line's edit is at 18.
        if (i > 0) {
            ASSERT_EQ(n["fix"]["edits"][0]["text"], " 0");
            ASSERT_EQ(n["fix"]["edits"][0]["from"]["offset"], 10 * i + 8);  // the line's closing '|'
        }
    }
}

// Without --json the failure goes to standard error, with the program's name before the same text
// that the JSON entry holds. The status is 1, as for an error in a score.
TEST(CheckOptions, MissingScoreFailsNamingIt) {
    TempDir dir(false);
    const RunResult r = run_melo({"check", "gone.ftm"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "melo: gone.ftm: cannot open: No such file or directory\n");
}

}  // namespace
}  // namespace melo::testing
