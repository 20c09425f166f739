// What helps to write a score, asked of the real server as an editor asks:
// folding, highlighting a note's bar, going to an instrument's file,
// completing a dot command, and edits sent as ranges. Every range is
// worked out by hand from the score below.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lsp/lsp_client.h"
#include "support/temp_dir.h"

namespace melodine::testing {
namespace {

// Line 4 by byte: "M1|" 0-2, '[' 3, "INS" 4-6, '=' 7, "flute" 8-12, ']' 13,
// then 1 at 14, 2 at 16, 3 at 18, 4 at 20, '|' 21, 5 at 22, 6 at 24: the
// line ends inside bar 2, which M1's next line (line 6) ends: 7 at 3, 1 at
// 5, '|' at 6.
const std::string kScore =
    "; A tune\n"
    ".TITLE Song\n"
    ".TEMPO 100\n"
    "\n"
    "M1|[INS=flute]1 2 3 4|5 6\n"
    "M2|1 1 1 1|3 3 3 3|\n"
    "M1|7 1|\n"
    "\n"
    "; end\n"
    "; really\n";

class WritingFeatures : public ::testing::Test {
protected:
    void SetUp() override {
        dir.write("song.ftm", kScore);
        dir.write("Flute.tmb", std::string(52, '\x01'));
        uri = "file://" + dir.path() + "/song.ftm";
        ASSERT_TRUE(
            client.request(1, "initialize", {{"processId", nullptr}, {"capabilities", Json::object()}}));
        const auto reply = client.response(1);
        ASSERT_TRUE(reply);
        const Json& caps = (*reply)["result"]["capabilities"];
        EXPECT_EQ(caps["textDocumentSync"]["change"], 2);
        for (const char* provider :
             {"foldingRangeProvider", "documentHighlightProvider", "definitionProvider"})
            EXPECT_EQ(caps[provider], true) << provider;
        ASSERT_TRUE(client.notify("initialized", Json::object()));
        ASSERT_TRUE(client.open(uri, kScore));
        ASSERT_TRUE(client.notification("textDocument/publishDiagnostics"));
    }
    Json ask(const std::string& method, const Json& params) {
        return result_of(client, ++next_id, method, params);
    }
    Json highlights(int line, int character) { return highlights_in(uri, line, character); }
    Json highlights_in(const std::string& document, int line, int character) {
        Json ranges = Json::array();
        for (const Json& h : ask("textDocument/documentHighlight", at(document, line, character)))
            ranges.push_back(h["range"]);
        return ranges;
    }

    TempDir dir{false};
    LspClient client{dir.path()};
    std::string uri;
    int next_id = 1;
};

TEST_F(WritingFeatures, FoldsTheHeaderTheVoiceBlockAndCommentRuns) {
    const Json folds = ask("textDocument/foldingRange", {{"textDocument", {{"uri", uri}}}});
    const Json want = Json::parse(R"([
        {"startLine": 1, "endLine": 2, "kind": "region"},
        {"startLine": 4, "endLine": 6, "kind": "region"},
        {"startLine": 8, "endLine": 9, "kind": "comment"}])");
    EXPECT_EQ(folds, want) << folds.dump(1);
}

TEST_F(WritingFeatures, HighlightsTheNotesOfTheSameVoiceInTheSameBar) {
    struct Case {
        int line, character;
        Json ranges;
    };
    const Case cases[] = {
        // The 2 of bar 1: the four notes before the '|'.
        {4, 16,
         Json::array({range(4, 14, 4, 15), range(4, 16, 4, 17), range(4, 18, 4, 19), range(4, 20, 4, 21)})},
        // The 6 of bar 2: the bar runs on into M1's next line, over M2's.
        {4, 24,
         Json::array({range(4, 22, 4, 23), range(4, 24, 4, 25), range(6, 3, 6, 4), range(6, 5, 6, 6)})},
        // From that next line back to the same bar.
        {6, 3, Json::array({range(4, 22, 4, 23), range(4, 24, 4, 25), range(6, 3, 6, 4), range(6, 5, 6, 6)})},
        // M2's second bar.
        {5, 11,
         Json::array({range(5, 11, 5, 12), range(5, 13, 5, 14), range(5, 15, 5, 16), range(5, 17, 5, 18)})},
        // On a bar line, a switch or the header: nothing.
        {4, 21, Json::array()},
        {4, 9, Json::array()},
        {1, 2, Json::array()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(highlights(c.line, c.character), c.ranges) << c.line << ":" << c.character;
}

// After an error (M17 on line 1) no later line is stored: M1's third bar
// is the last one the compile recorded, open at the end of line 0, and its
// fourth bar and M2 are not recorded at all. A note in any of them lights
// its bar as its bar lines in the text show it, across the voice's lines,
// not everything up to the voice's end. Line 0 by byte: '|' 10, 5 6 7 1 at
// 11 to 17, '|' 18, 1 at 19, 2 at 21; line 2: 3 at 3, 4 at 5, '|' 6, 1 2 3
// 4 at 7 to 13; line 3: '|' 10, 2 2 2 2 at 11 to 17.
TEST_F(WritingFeatures, HighlightsOnlyTheWrittenBarPastACompileError) {
    const std::string broken = "file://" + dir.path() + "/broken.ftm";
    ASSERT_TRUE(
        client.open(broken, "M1|1 2 3 4|5 6 7 1|1 2\nM17|1 1 1 1|\nM1|3 4|1 2 3 4|\nM2|1 1 1 1|2 2 2 2|\n"));
    const auto published = client.notification("textDocument/publishDiagnostics");
    ASSERT_TRUE(published);
    ASSERT_EQ((*published)["params"]["diagnostics"][0]["code"], 6105) << published->dump(1);
    struct Case {
        int line, character;
        Json ranges;
    };
    const Json third =
        Json::array({range(0, 19, 0, 20), range(0, 21, 0, 22), range(2, 3, 2, 4), range(2, 5, 2, 6)});
    const Case cases[] = {
        // A bar the compile closed, as before.
        {0, 15,
         Json::array({range(0, 11, 0, 12), range(0, 13, 0, 14), range(0, 15, 0, 16), range(0, 17, 0, 18)})},
        // The open bar: up to its '|' on M1's next line, from either line.
        {0, 21, third},
        {2, 5, third},
        // The bar after it.
        {2, 9,
         Json::array({range(2, 7, 2, 8), range(2, 9, 2, 10), range(2, 11, 2, 12), range(2, 13, 2, 14)})},
        // A voice the compile never reached.
        {3, 13,
         Json::array({range(3, 11, 3, 12), range(3, 13, 3, 14), range(3, 15, 3, 16), range(3, 17, 3, 18)})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(highlights_in(broken, c.line, c.character), c.ranges) << c.line << ":" << c.character;
}

TEST_F(WritingFeatures, GoesFromAnInstrumentToItsFile) {
    const Json found = ask("textDocument/definition", at(uri, 4, 9));
    EXPECT_EQ(found["uri"], "file://" + dir.path() + "/Flute.tmb") << found.dump();
    EXPECT_EQ(found["range"], range(0, 0, 0, 0));
    // On the switch's name too; not on a note.
    EXPECT_EQ(ask("textDocument/definition", at(uri, 4, 5))["uri"], "file://" + dir.path() + "/Flute.tmb");
    EXPECT_TRUE(ask("textDocument/definition", at(uri, 4, 14)).is_null());
}

// melo fmt's layout: M2's and M1's later lines padded to the first bar's
// 18 characters (M1's "[INS=flute]1 2 3 4"), M2's second bar to nothing
// wider; the rest as it was. One edit over the whole text, lines 0 to 10.
TEST_F(WritingFeatures, FormatsTheDocumentAsMeloFmtDoes) {
    const Json edits =
        ask("textDocument/formatting",
            {{"textDocument", {{"uri", uri}}}, {"options", {{"tabSize", 4}, {"insertSpaces", true}}}});
    ASSERT_EQ(edits.size(), 1u) << edits.dump(1);
    EXPECT_EQ(edits[0]["range"], range(0, 0, 10, 0));
    std::string want = kScore;
    const std::string m2 = "M2|1 1 1 1|3 3 3 3|", m1 = "M1|7 1|";
    want.replace(want.find(m2), m2.size(), "M2|1 1 1 1           |3 3 3 3|");
    want.replace(want.find(m1), m1.size(), "M1|7 1               |");
    EXPECT_EQ(edits[0]["newText"], want);
    EXPECT_EQ(ask("textDocument/formatting", {{"textDocument", {{"uri", uri}}}, {"options", Json::object()}})
                  .size(),
              1u);
}

TEST_F(WritingFeatures, TakesEditsAsRangesAndCompletesDotCommands) {
    // Two edits in one message, the second on the text the first left:
    // K for the 3 at 4:18, then ".TE" on the empty line 3.
    ASSERT_TRUE(
        client.notify("textDocument/didChange", {{"textDocument", {{"uri", uri}, {"version", 2}}},
                                                 {"contentChanges",
                                                  {{{"range", range(4, 18, 4, 19)}, {"text", "K"}},
                                                   {{"range", range(3, 0, 3, 0)}, {"text", ".TE"}}}}}));
    const auto published = client.notification("textDocument/publishDiagnostics");
    ASSERT_TRUE(published);
    bool found = false;
    for (const Json& d : (*published)["params"]["diagnostics"])
        if (d["code"] == 6110) {
            EXPECT_EQ(d["range"], range(4, 18, 4, 19));
            found = true;
        }
    EXPECT_TRUE(found) << published->dump(1);

    const Json items = ask("textDocument/completion", at(uri, 3, 3));
    std::vector<std::string> labels;
    for (const Json& item : items) {
        labels.push_back(item["label"]);
        EXPECT_EQ(item["textEdit"]["range"], range(3, 0, 3, 3));
        EXPECT_EQ(item["documentation"]["kind"], "markdown");
    }
    for (const char* name :
         {".TITLE", ".COMPOSER", ".REMARK", ".TEMPO", ".KEY", ".TICK", ".TMBPATH", ".CHANNEL", ".LINE5"})
        EXPECT_NE(std::find(labels.begin(), labels.end(), name), labels.end()) << name;
    // Inside the music a '.' lengthens a note: nothing to complete there.
    EXPECT_EQ(ask("textDocument/completion", at(uri, 6, 4)), Json::array());
}

}  // namespace
}  // namespace melodine::testing
