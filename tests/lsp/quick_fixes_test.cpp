// Quick fixes, bar numbers inline and hovers on bar lines and voice
// headers, asked of the real server. The hints and bars come from the
// core; every place and number here is worked out by hand from the texts.
#include <gtest/gtest.h>

#include <string>

#include "lsp/lsp_client.h"
#include "support/temp_dir.h"

namespace melodine::testing {
namespace {

class Editor {
public:
    explicit Editor(const std::string& directory)
        : client_(directory), uri_("file://" + directory + "/song.ftm") {
        EXPECT_TRUE(
            client_.request(1, "initialize", {{"processId", nullptr}, {"capabilities", Json::object()}}));
        const auto reply = client_.response(1);
        EXPECT_TRUE(reply);
        if (reply) caps_ = (*reply)["result"]["capabilities"];
        EXPECT_TRUE(client_.notify("initialized", Json::object()));
    }
    void open(const std::string& text) {
        EXPECT_TRUE(client_.open(uri_, text));
        EXPECT_TRUE(client_.notification("textDocument/publishDiagnostics"));
    }
    Json ask(const std::string& method, Json params) {
        params["textDocument"] = {{"uri", uri_}};
        return result_of(client_, ++next_id_, method, params);
    }
    LspClient& client() { return client_; }
    const std::string& uri() const { return uri_; }
    const Json& capabilities() const { return caps_; }

private:
    LspClient client_;
    std::string uri_;
    Json caps_;
    int next_id_ = 1;
};

struct FixCase {
    const char* what;
    std::string score;
    const char* title;
    Json range;  // of the one edit
    const char* new_text;
};

TEST(QuickFixes, EveryHintWithAFixIsACodeAction) {
    const FixCase cases[] = {
        // Bar 2 holds 5 6, two quarters short: two quarter rests before
        // its '|' at 14.
        {"short bar", "M1|1 2 3 4|5 6|1 2 3 4|\n", "Fill the bar with rests", range(0, 14, 0, 14), " 0 0"},
        // The last 1 (at 11) has nothing after it: '|' after it, at 12.
        {"unended voice", "M1|1 2 3 4|1\n", "End M1 with '|'", range(0, 12, 0, 12), "|"},
        // "M1 5 6 7|" takes 5 6 7 into its header: the blank at 2 becomes '|'.
        {"header without '|'", "M1 5 6 7|1 2 3 4|\n", "Write M1|5 6 7", range(0, 2, 0, 3), "|"},
        // "Bb" at 5 to 7 is read as B: B flat is written @B.
        {"B flat", ".KEY Bb\nM1|1 2 3 4|\n", "Write .KEY @B", range(0, 5, 0, 7), "@B"},
        // A first bar of one quarter: '%' where the music starts, at 3.
        {"pickup", "M1|5|1 2 3 4|\n", "Mark the pickup with '%'", range(0, 3, 0, 3), "%"},
    };
    for (const FixCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir(false);
        Editor editor(dir.path());
        EXPECT_EQ(editor.capabilities()["codeActionProvider"]["codeActionKinds"], Json::array({"quickfix"}));
        editor.open(c.score);
        const Json actions =
            editor.ask("textDocument/codeAction",
                       {{"range", range(0, 0, 3, 0)}, {"context", {{"diagnostics", Json::array()}}}});
        ASSERT_EQ(actions.size(), 1u) << actions.dump(1);
        const Json& action = actions[0];
        EXPECT_EQ(action["title"], c.title);
        EXPECT_EQ(action["kind"], "quickfix");
        EXPECT_EQ(action["diagnostics"][0]["source"], "melo check");
        const Json& edits = action["edit"]["changes"][editor.uri()];
        ASSERT_EQ(edits.size(), 1u) << action.dump(1);
        EXPECT_EQ(edits[0]["range"], c.range);
        EXPECT_EQ(edits[0]["newText"], c.new_text);
    }
}

TEST(QuickFixes, OnlyTheFixesOfTheRangeAsked) {
    TempDir dir(false);
    Editor editor(dir.path());
    // Line 0's short bar, line 1's voice without its last '|'.
    editor.open("M1|1 2 3 4|5 6|\nM2|1 2 3 4|1 2 3 4|1\n");
    const auto titles = [&](const Json& r) {
        std::vector<std::string> out;
        for (const Json& a :
             editor.ask("textDocument/codeAction", {{"range", r}, {"context", Json::object()}}))
            out.push_back(a["title"]);
        return out;
    };
    EXPECT_EQ(titles(range(0, 14, 0, 14)), std::vector<std::string>{"Fill the bar with rests"});
    EXPECT_EQ(titles(range(1, 19, 1, 19)), std::vector<std::string>{"End M2 with '|'"});
    EXPECT_EQ(titles(range(0, 3, 0, 4)), std::vector<std::string>{});
}

// Line 0: "M1|" 0-2, '%' 3, 5 at 4, '|' 5, 1 2 3 4 at 6 8 10 12, '|' 13,
// 5 6 at 14 16, '|' 17. Line 1: "M2|" 0-2, '%' 3, rest at 4, '|' 5,
// 1 1 1 1 at 6 8 10 12, '|' 13, 2 at 14, '-' 15, '|' 16.
const std::string kBars = "M1|%5|1 2 3 4|5 6|\nM2|%0|1 1 1 1|2-|\n";

TEST(BarNumbers, AtEveryBarLineTheBarItEnds) {
    TempDir dir(false);
    Editor editor(dir.path());
    EXPECT_EQ(editor.capabilities()["inlayHintProvider"], true);
    editor.open(kBars);
    const auto labels = [&](const Json& r) {
        std::vector<std::pair<Json, std::string>> out;
        for (const Json& h : editor.ask("textDocument/inlayHint", {{"range", r}}))
            out.emplace_back(h["position"], h["label"].get<std::string>());
        return out;
    };
    const auto at = [](int line, int character) { return Json{{"line", line}, {"character", character}}; };
    using Hints = std::vector<std::pair<Json, std::string>>;
    EXPECT_EQ(labels(range(0, 0, 2, 0)), (Hints{{at(0, 5), "1"},
                                                {at(0, 13), "2"},
                                                {at(0, 17), "3"},
                                                {at(1, 5), "1"},
                                                {at(1, 13), "2"},
                                                {at(1, 16), "3"}}));
    EXPECT_EQ(labels(range(1, 0, 1, 14)), (Hints{{at(1, 5), "1"}, {at(1, 13), "2"}}));

    // Off by the client's setting.
    ASSERT_TRUE(editor.client().notify("workspace/didChangeConfiguration",
                                       {{"settings", {{"melodine", {{"barNumbers", false}}}}}}));
    EXPECT_EQ(labels(range(0, 0, 2, 0)), Hints{});
}

TEST(BarHover, ABarLineTellsItsBarAndAHeaderItsVoice) {
    TempDir dir(false);
    Editor editor(dir.path());
    editor.open(kBars);
    struct Case {
        int line, character;
        std::vector<std::string> parts;
    };
    const Case cases[] = {
        // The pickup: one quarter, from the start, the G of degree 5.
        {0,
         5,
         {"**End of bar 1 of M1**",
          "1 beat (480 units) where 4/4 asks for 4 beats (1920 units) (not checked here)", "starts at unit 0",
          "holds 1 note: G4"}},
        {0,
         13,
         {"**End of bar 2 of M1**", "4 beats (1920 units), a full bar of 4/4", "starts at unit 480",
          "holds 4 notes: C4 D4 E4 F4"}},
        {0,
         17,
         {"**End of bar 3 of M1**", "2 beats (960 units) where 4/4 asks for 4 beats (1920 units)",
          "starts at unit 2400", "holds 2 notes: G4 A4"}},
        // M2: 480 + 1920 + 960 units; the rest is no note.
        {1, 1, {"**M2**, voice 2", "3 bars, 3360 units", "5 notes", "1 line"}},
    };
    for (const Case& c : cases) {
        const Json hover = editor.ask("textDocument/hover", at(editor.uri(), c.line, c.character));
        ASSERT_TRUE(hover.is_object()) << c.line << ":" << c.character;
        const std::string text = hover["contents"]["value"];
        for (const std::string& part : c.parts)
            EXPECT_NE(text.find(part), std::string::npos) << part << " not in:\n" << text;
    }
    EXPECT_EQ(editor.ask("textDocument/hover", at(editor.uri(), 0, 13))["range"], range(0, 13, 0, 14));
}

}  // namespace
}  // namespace melodine::testing
