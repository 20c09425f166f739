// A whole editing session against the real server: open a score with a
// mistake, fix it, then ask what the editor asks. Every range is worked
// out by hand from the score's text below.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "lsp/lsp_client.h"
#include "support/temp_dir.h"

namespace melodine::testing {
namespace {

// Line 1, by byte: "M1|" 0-2, '[' 3, "INS" 4-6, '=' 7, "flute" 8-12,
// ',' 13, "VEL" 14-16, '=' 17, "80" 18-19, ']' 20, then 1 at 21, 2 at 23,
// K at 25, 3 at 27, 4 at 29, '|' 30, 5 at 31.
const std::string kWithError = ".TEMPO 100 ; brisk\nM1|[INS=flute,VEL=80]1 2 K 3 4|5---|\n";
// The K gone: 1 at 21, 2 at 23, 3 at 25, 4 at 27, '|' 28, 5 at 29, the
// dashes 30-32, '|' 33; the line is 34 characters long.
const std::string kFixed = ".TEMPO 100 ; brisk\nM1|[INS=flute,VEL=80]1 2 3 4|5---|\n";

// Any 52 bytes make an instrument: 36 of header, 16 of registers.
const std::string kInstrument(52, '\x01');

class Session : public ::testing::Test {
protected:
    void SetUp() override {
        dir.write("song.ftm", kWithError);
        dir.write("Flute.tmb", kInstrument);  // found whatever the letter case
        dir.write("organ.TMB", kInstrument);
        uri = "file://" + dir.path() + "/song.ftm";
    }
    void initialize(LspClient& client) {
        ASSERT_TRUE(
            client.request(1, "initialize",
                           {{"processId", nullptr}, {"rootUri", nullptr}, {"capabilities", Json::object()}}));
        const auto reply = client.response(1);
        ASSERT_TRUE(reply) << "no answer to initialize from " << melo_binary();
        const Json& caps = (*reply)["result"]["capabilities"];
        EXPECT_EQ(caps["positionEncoding"], "utf-16");
        EXPECT_EQ(caps["textDocumentSync"]["change"], 2);
        EXPECT_EQ(caps["hoverProvider"], true);
        EXPECT_EQ(caps["documentSymbolProvider"], true);
        EXPECT_EQ(caps["semanticTokensProvider"]["full"], true);
        ASSERT_TRUE(client.notify("initialized", Json::object()));
    }
    void open(LspClient& client, const std::string& text) { ASSERT_TRUE(client.open(uri, text)); }

    TempDir dir{false};
    std::string uri;
};

TEST_F(Session, FromAnErrorToItsFixAndWhatTheEditorAsks) {
    LspClient client(dir.path());
    initialize(client);
    open(client, kWithError);

    auto published = client.notification("textDocument/publishDiagnostics");
    ASSERT_TRUE(published);
    const Json& params = (*published)["params"];
    EXPECT_EQ(params["uri"], uri);
    EXPECT_EQ(params["version"], 1);
    ASSERT_EQ(params["diagnostics"].size(), 1u) << params.dump(1);
    const Json& error = params["diagnostics"][0];
    EXPECT_EQ(error["range"], range(1, 25, 1, 26));
    EXPECT_EQ(error["severity"], 1);
    EXPECT_EQ(error["code"], 6110);
    EXPECT_EQ(error["source"], "melodine");
    EXPECT_EQ(error["message"], "'K' : unknown character (bar 1 of M1)");

    ASSERT_TRUE(client.notify("textDocument/didChange", {{"textDocument", {{"uri", uri}, {"version", 2}}},
                                                         {"contentChanges", {{{"text", kFixed}}}}}));
    published = client.notification("textDocument/publishDiagnostics");
    ASSERT_TRUE(published);
    EXPECT_EQ((*published)["params"]["version"], 2);
    EXPECT_EQ((*published)["params"]["diagnostics"], Json::array()) << published->dump(1);

    // The 5 at 29: G above middle C in C major, a whole note at the start
    // of bar 2, on FLUTE at velocity 80.
    ASSERT_TRUE(client.request(2, "textDocument/hover", at(uri, 1, 29)));
    auto reply = client.response(2);
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["result"]["range"], range(1, 29, 1, 30));
    const std::string hover = (*reply)["result"]["contents"]["value"];
    for (const char* part : {"**G4** (MIDI 67)", "length: 4 beats (1920 units)", "bar 2, beat 1", "voice M1",
                             "instrument: FLUTE", "velocity: 80"})
        EXPECT_NE(hover.find(part), std::string::npos) << part << " not in:\n" << hover;

    // The switch VEL=80, bytes 14 to 19.
    ASSERT_TRUE(client.request(3, "textDocument/hover", at(uri, 1, 15)));
    reply = client.response(3);
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["result"]["range"], range(1, 14, 1, 20));
    EXPECT_NE((*reply)["result"]["contents"]["value"].get<std::string>().find("velocity 80"),
              std::string::npos);

    // The dot command's line, up to its comment.
    ASSERT_TRUE(client.request(4, "textDocument/hover", at(uri, 0, 2)));
    reply = client.response(4);
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["result"]["range"], range(0, 0, 0, 10));
    EXPECT_NE((*reply)["result"]["contents"]["value"].get<std::string>().find("45 to 240"),
              std::string::npos);

    ASSERT_TRUE(client.request(5, "textDocument/documentSymbol", {{"textDocument", {{"uri", uri}}}}));
    reply = client.response(5);
    ASSERT_TRUE(reply);
    const Json& symbols = (*reply)["result"];
    ASSERT_EQ(symbols.size(), 2u) << symbols.dump(1);
    EXPECT_EQ(symbols[0]["name"], ".TEMPO");
    EXPECT_EQ(symbols[0]["detail"], "100");
    EXPECT_EQ(symbols[0]["range"], range(0, 0, 0, 10));
    EXPECT_EQ(symbols[0]["selectionRange"], range(0, 0, 0, 6));
    EXPECT_EQ(symbols[1]["name"], "M1");
    EXPECT_EQ(symbols[1]["range"], range(1, 0, 1, 34));
    EXPECT_EQ(symbols[1]["selectionRange"], range(1, 0, 1, 3));
    ASSERT_EQ(symbols[1]["children"].size(), 1u);
    // The line holds bar 1 up to its first '|' and bar 2 up to its second.
    EXPECT_EQ(symbols[1]["children"][0]["name"], "bars 1–2");
    EXPECT_EQ(symbols[1]["children"][0]["detail"], "line 2: [INS=flute,VEL=80]1 2 3 4|5---|");
    EXPECT_EQ(symbols[1]["children"][0]["range"], range(1, 0, 1, 34));

    // Types by the legend: 0 comment, 1 macro (dot command), 2 string (its
    // parameter), 3 namespace (voice header), 4 number (note), 8 operator
    // (brackets, '=', ',' and duration marks), 9 keyword (bar line),
    // 11 property (switch name), 12 enumMember (switch value).
    ASSERT_TRUE(client.request(6, "textDocument/semanticTokens/full", {{"textDocument", {{"uri", uri}}}}));
    reply = client.response(6);
    ASSERT_TRUE(reply);
    const std::vector<int> expected = {
        0, 0, 6, 1,  0, 0, 7, 3, 2, 0, 0, 4, 7, 0,  0,                  // .TEMPO 100 ; brisk
        1, 0, 3, 3,  0, 0, 3, 1, 8, 0, 0, 1, 3, 11, 0, 0, 3, 1, 8, 0,   // M1| [ INS =
        0, 1, 5, 12, 0, 0, 5, 1, 8, 0, 0, 1, 3, 11, 0, 0, 3, 1, 8, 0,   // flute , VEL =
        0, 1, 2, 12, 0, 0, 2, 1, 8, 0,                                  // 80 ]
        0, 1, 1, 4,  0, 0, 2, 1, 4, 0, 0, 2, 1, 4,  0, 0, 2, 1, 4, 0,   // 1 2 3 4
        0, 1, 1, 9,  0, 0, 1, 1, 4, 0,                                  // | 5
        0, 1, 1, 8,  0, 0, 1, 1, 8, 0, 0, 1, 1, 8,  0, 0, 1, 1, 9, 0};  // - - - |
    EXPECT_EQ((*reply)["result"]["data"].get<std::vector<int>>(), expected);

    // Right after "INS=": the instruments beside the score.
    ASSERT_TRUE(client.request(7, "textDocument/completion", at(uri, 1, 8)));
    reply = client.response(7);
    ASSERT_TRUE(reply);
    std::vector<std::string> labels;
    for (const Json& item : (*reply)["result"]) {
        labels.push_back(item["label"]);
        EXPECT_EQ(item["textEdit"]["range"], range(1, 8, 1, 8));
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"FLUTE", "ORGAN"}));

    // After the comma: the switch names and the octave letters.
    ASSERT_TRUE(client.request(8, "textDocument/completion", at(uri, 1, 14)));
    reply = client.response(8);
    ASSERT_TRUE(reply);
    labels.clear();
    for (const Json& item : (*reply)["result"]) labels.push_back(item["label"]);
    for (const char* name : {"T", "S", "VEL", "1", "INS", "MODE", "O", "X", "C"})
        EXPECT_NE(std::find(labels.begin(), labels.end(), name), labels.end()) << name;

    // Outside any switch group nothing is offered.
    ASSERT_TRUE(client.request(9, "textDocument/completion", at(uri, 1, 22)));
    reply = client.response(9);
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["result"], Json::array());

    ASSERT_TRUE(client.request(10, "shutdown", nullptr));
    reply = client.response(10);
    ASSERT_TRUE(reply);
    EXPECT_TRUE((*reply)["result"].is_null());
    EXPECT_FALSE(reply->contains("error"));
    ASSERT_TRUE(client.notify("exit", nullptr));
    EXPECT_EQ(client.wait_exit(), 0);
}

// Characters beyond ASCII before the place: é is 2 bytes and 1 UTF-16 unit,
// the note sign 🎵 4 bytes and 2 units. Each byte is an unknown character
// of its own to the compiler; the editor is told once a character, on the
// whole character, naming it.
TEST_F(Session, PositionsCountUtf16CodeUnits) {
    LspClient client(dir.path());
    initialize(client);
    open(client,
         "M1|\xC3\xA9\xF0\x9F\x8E\xB5"
         "1 2 3 4|\n");
    const auto published = client.notification("textDocument/publishDiagnostics");
    ASSERT_TRUE(published);
    const Json& list = (*published)["params"]["diagnostics"];
    ASSERT_EQ(list.size(), 2u) << list.dump(1);
    EXPECT_EQ(list[0]["range"], range(0, 3, 0, 4));
    EXPECT_EQ(list[0]["message"], "'\xC3\xA9' : unknown character (bar 1 of M1)");
    EXPECT_EQ(list[1]["range"], range(0, 4, 0, 6));
    EXPECT_EQ(list[1]["message"], "'\xF0\x9F\x8E\xB5' : unknown character (bar 1 of M1)");
    for (const Json& d : list) EXPECT_EQ(d["code"], 6110);

    // The 1 stands at byte 9, UTF-16 unit 6: middle C.
    ASSERT_TRUE(client.request(2, "textDocument/hover", at(uri, 0, 6)));
    const auto reply = client.response(2);
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["result"]["range"], range(0, 6, 0, 7));
    EXPECT_NE((*reply)["result"]["contents"]["value"].get<std::string>().find("**C4** (MIDI 60)"),
              std::string::npos);
}

// Several changes sent at once are compiled once, for the last text.
TEST_F(Session, ABurstOfChangesIsCompiledForTheLastText) {
    LspClient client(dir.path(), {"lsp", "--debounce=200"});
    initialize(client);
    open(client, kFixed);
    ASSERT_TRUE(client.notification("textDocument/publishDiagnostics"));
    for (int version = 2; version <= 6; ++version) {
        const std::string text = version == 6 ? kWithError : kFixed;
        ASSERT_TRUE(
            client.notify("textDocument/didChange", {{"textDocument", {{"uri", uri}, {"version", version}}},
                                                     {"contentChanges", {{{"text", text}}}}}));
    }
    const auto published = client.notification("textDocument/publishDiagnostics");
    ASSERT_TRUE(published);
    EXPECT_EQ((*published)["params"]["version"], 6);
    EXPECT_EQ((*published)["params"]["diagnostics"].size(), 1u);
    ASSERT_TRUE(client.request(2, "shutdown", nullptr));
    ASSERT_TRUE(client.response(2));
    for (const Json& other : client.others)
        EXPECT_NE(other.value("method", ""), "textDocument/publishDiagnostics") << other.dump();
}

// A hover or the bar numbers while the new text waits for its compile (a
// long debounce here): about a line that ends before the first byte
// changed, the analysis before answers at once, as the diagnostics the
// editor shows; about a line at or after it, the new text is compiled
// first (its diagnostics come before the answer).
TEST_F(Session, ARequestBeforeTheChangeIsAnsweredFromTheAnalysisBefore) {
    struct Edit {
        const char* name;
        std::string text;
        bool from_before;  // the hover on line 1 answered without a compile
    };
    const std::string bar_line = "M1|[INS=flute,VEL=80]1 2 3 4|5---|\n";
    const Edit edits[] = {
        {"a line added after", kFixed + "M1|6---|\n", true},
        {"the comment above changed", ".TEMPO 100 ; lively\n" + bar_line, false},
        {"the line's own end", ".TEMPO 100 ; brisk\n" + bar_line.substr(0, 34) + "6|\n", false},
    };
    for (const Edit& edit : edits) {
        LspClient client(dir.path(), {"lsp", "--debounce=5000"});
        initialize(client);
        open(client, kFixed);
        ASSERT_TRUE(client.notification("textDocument/publishDiagnostics")) << edit.name;
        ASSERT_TRUE(client.notify("textDocument/didChange", {{"textDocument", {{"uri", uri}, {"version", 2}}},
                                                             {"contentChanges", {{{"text", edit.text}}}}}));
        // The 5 at 29 of line 1, G above middle C.
        ASSERT_TRUE(client.request(2, "textDocument/hover", at(uri, 1, 29)));
        const auto reply = client.response(2, std::chrono::seconds(4));
        ASSERT_TRUE(reply) << edit.name << ": no answer within the debounce";
        EXPECT_NE((*reply)["result"]["contents"]["value"].get<std::string>().find("**G4** (MIDI 67)"),
                  std::string::npos)
            << edit.name;
        const auto compiled = [&client] {
            return std::any_of(client.others.begin(), client.others.end(), [](const Json& m) {
                return m.value("method", "") == "textDocument/publishDiagnostics" &&
                       m["params"]["version"] == 2;
            });
        };
        EXPECT_EQ(compiled(), !edit.from_before) << edit.name;
        // Line 1's bar numbers, at its bar lines (28 and 33), the same way.
        ASSERT_TRUE(client.request(3, "textDocument/inlayHint",
                                   {{"textDocument", {{"uri", uri}}}, {"range", range(1, 0, 1, 34)}}));
        const auto hints = client.response(3, std::chrono::seconds(4));
        ASSERT_TRUE(hints) << edit.name;
        const Json& found = (*hints)["result"];
        ASSERT_EQ(found.size(), 2u) << edit.name << found.dump(1);
        EXPECT_EQ(found[0]["position"], (Json{{"line", 1}, {"character", 28}}));
        EXPECT_EQ(found[0]["label"], "1");
        EXPECT_EQ(found[1]["position"], (Json{{"line", 1}, {"character", 33}}));
        EXPECT_EQ(found[1]["label"], "2");
        EXPECT_EQ(compiled(), !edit.from_before) << edit.name;
    }
    // The new line's 6 (A4) is the new text's: it waits for its compile.
    LspClient client(dir.path(), {"lsp", "--debounce=5000"});
    initialize(client);
    open(client, kFixed);
    ASSERT_TRUE(client.notification("textDocument/publishDiagnostics"));
    ASSERT_TRUE(client.notify("textDocument/didChange", {{"textDocument", {{"uri", uri}, {"version", 2}}},
                                                         {"contentChanges", {{{"text", edits[0].text}}}}}));
    ASSERT_TRUE(client.request(2, "textDocument/hover", at(uri, 2, 3)));
    const auto reply = client.response(2, std::chrono::seconds(4));
    ASSERT_TRUE(reply);
    EXPECT_NE((*reply)["result"]["contents"]["value"].get<std::string>().find("**A4** (MIDI 69)"),
              std::string::npos)
        << reply->dump(1);
}

// The diagnostics come before the notes are worked out; a hover that reads
// the notes (a note's, a bar line's, a voice header's) waits for them,
// right after the score opens and right after it changes. 60,000 lines of
// two bars, 1 MB: the notes take a good part of the compile.
TEST_F(Session, AHoverThatReadsTheNotesWaitsForThem) {
    std::string text = ".TEMPO 100\n";
    for (int i = 0; i < 60000; ++i) text += "M1|1 2 3 4|5---|\n";
    LspClient client(dir.path(), {"lsp", "--debounce=0"});
    initialize(client);
    const auto hovers = [&](int id, int version) {
        SCOPED_TRACE(version);
        ASSERT_TRUE(client.notification("textDocument/publishDiagnostics"));
        // Line 1: the 5 at 11, the bar line at 10, the header at 0.
        const std::string note =
            result_of(client, id, "textDocument/hover", at(uri, 1, 11))["contents"]["value"];
        EXPECT_NE(note.find("**G4** (MIDI 67)"), std::string::npos) << note;
        EXPECT_NE(note.find("bar 2, beat 1"), std::string::npos) << note;
        const std::string bar =
            result_of(client, id + 1, "textDocument/hover", at(uri, 1, 10))["contents"]["value"];
        EXPECT_NE(bar.find("**End of bar 1 of M1**"), std::string::npos) << bar;
        EXPECT_NE(bar.find("holds 4 notes: C4 D4 E4 F4"), std::string::npos) << bar;
        // 120,000 bars of 1,920 units; 5 notes a line.
        const std::string voice =
            result_of(client, id + 2, "textDocument/hover", at(uri, 1, 0))["contents"]["value"];
        EXPECT_NE(voice.find("- 120000 bars, 230400000 units\n- 300000 notes\n- 60000 lines"),
                  std::string::npos)
            << voice;
    };
    ASSERT_TRUE(client.open(uri, text));
    hovers(2, 1);
    // The last line's 5 becomes a 6: the bar line on line 1 still ends bar 1.
    const std::string changed = text.substr(0, text.size() - 6) + "6---|\n";
    ASSERT_TRUE(client.notify("textDocument/didChange", {{"textDocument", {{"uri", uri}, {"version", 2}}},
                                                         {"contentChanges", {{{"text", changed}}}}}));
    hovers(5, 2);
}

}  // namespace
}  // namespace melodine::testing
