// A score sent whole in one long string (a whole-text change as most
// editors send it) is read out of its message where it lies: its escapes,
// \u sequences and surrogate pairs among them, give the bytes they stand
// for; changes of the whole text and of ranges mix; a change that is not
// JSON, or that cannot be applied, is refused and the text kept.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "lsp/lsp_client.h"
#include "support/temp_dir.h"

namespace melodine::testing {
namespace {

// 4,000 comment lines, of 21 bytes (a quote, a backslash and a tab to
// escape, a CR LF) and 24 in turn: 90,000 bytes, more than a message's
// string is taken out from. The music then stands on line 4000.
constexpr int kMusicLine = 4000;
std::string padding() {
    std::string text;
    for (int i = 0; i < kMusicLine; ++i)
        text += i % 2 == 0 ? "; a \"q\" \\ and\ta tab\r\n" : "; a plain comment line.\n";
    return text;
}

// The framed didChange of `changes` (JSON text, written by hand where it
// holds \u sequences).
std::string change_message(const std::string& uri, int version, const std::string& changes) {
    const std::string body =
        R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":{"textDocument":{"uri":")" + uri +
        R"(","version":)" + std::to_string(version) + R"(},"contentChanges":)" + changes + "}}";
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The padding as a JSON string's text: each escape written out.
std::string padding_in_json() {
    std::string json = Json(padding()).dump();
    return json.substr(1, json.size() - 2);
}

Json diagnostics_of(LspClient& client, int version) {
    while (auto published = client.notification("textDocument/publishDiagnostics")) {
        if ((*published)["params"]["version"] == version) return (*published)["params"]["diagnostics"];
    }
    ADD_FAILURE() << "no diagnostics for version " << version;
    return Json::array();
}

TEST(LongText, AWholeTextIsReadWithItsEscapesAndMixesWithRangeChanges) {
    ASSERT_EQ(padding().size(), 90000u);
    TempDir dir(false);
    const std::string uri = "file://" + dir.path() + "/long.ftm";
    const std::string log = dir.file("server.log");
    {
        LspClient client(dir.path(), {"lsp", "--debounce=0"}, log);
        initialize_and_open(client, uri, "M1|1 2 3 4|\n");
        ASSERT_EQ(diagnostics_of(client, 1), Json::array());

        // é as \u00e9, the note sign U+1F3B5 as the pair \ud83c\udfb5: two
        // unknown characters, of 1 and 2 UTF-16 units, each named by its bytes.
        ASSERT_TRUE(client.send_bytes(change_message(
            uri, 2, R"([{"text":")" + padding_in_json() + R"(M1|\u00e9\ud83c\udfb51 2 3 4|\n"}])")));
        Json list = diagnostics_of(client, 2);
        ASSERT_EQ(list.size(), 2u) << list.dump(1);
        EXPECT_EQ(list[0]["range"], range(kMusicLine, 3, kMusicLine, 4));
        EXPECT_EQ(list[0]["message"], "'\xC3\xA9' : unknown character (bar 1 of M1)");
        EXPECT_EQ(list[1]["range"], range(kMusicLine, 4, kMusicLine, 6));
        EXPECT_EQ(list[1]["message"], "'\xF0\x9F\x8E\xB5' : unknown character (bar 1 of M1)");

        // The é taken away by its range: the note sign moves to unit 3.
        ASSERT_TRUE(client.notify(
            "textDocument/didChange",
            {{"textDocument", {{"uri", uri}, {"version", 3}}},
             {"contentChanges", {{{"range", range(kMusicLine, 3, kMusicLine, 4)}, {"text", ""}}}}}));
        list = diagnostics_of(client, 3);
        ASSERT_EQ(list.size(), 1u) << list.dump(1);
        EXPECT_EQ(list[0]["range"], range(kMusicLine, 3, kMusicLine, 5));

        // A whole text, then a K put in by its range, in one notification.
        ASSERT_TRUE(client.send_bytes(change_message(
            uri, 4,
            R"([{"text":")" + padding_in_json() + R"(M1|1 2 3 4|\r\nM2|5 6 7 1|\n"},)" +
                R"({"range":{"start":{"line":4001,"character":5},"end":{"line":4001,"character":5}},"text":"K"}])")));
        list = diagnostics_of(client, 4);
        ASSERT_EQ(list.size(), 1u) << list.dump(1);
        EXPECT_EQ(list[0]["range"], range(kMusicLine + 1, 5, kMusicLine + 1, 6));
        EXPECT_EQ(list[0]["message"], "'K' : unknown character (bar 1 of M2)");

        // Not JSON (an escape that is none): the protocol's parse error.
        ASSERT_TRUE(client.send_bytes(
            change_message(uri, 5, R"([{"text":")" + padding_in_json() + R"(M1|\x41|\n"}])")));
        const auto refused = client.next();
        ASSERT_TRUE(refused);
        EXPECT_EQ((*refused)["error"]["code"], -32700) << refused->dump();
        EXPECT_EQ((*refused)["id"], nullptr);
        // A whole text, then a range no line has: refused whole, and said so.
        ASSERT_TRUE(client.send_bytes(change_message(
            uri, 6,
            R"([{"text":")" + padding_in_json() + R"(M1|1|\n"},)" +
                R"({"range":{"start":{"line":-1,"character":0},"end":{"line":0,"character":0}},"text":"K"}])")));

        // The text is version 4's still: the K goes, nothing is wrong.
        ASSERT_TRUE(client.notify(
            "textDocument/didChange",
            {{"textDocument", {{"uri", uri}, {"version", 7}}},
             {"contentChanges", {{{"range", range(kMusicLine + 1, 5, kMusicLine + 1, 6)}, {"text", ""}}}}}));
        EXPECT_EQ(diagnostics_of(client, 7), Json::array());
        ASSERT_TRUE(client.request(9, "shutdown", nullptr));
        ASSERT_TRUE(client.response(9));
        ASSERT_TRUE(client.notify("exit", nullptr));
        EXPECT_EQ(client.wait_exit(), 0);
    }
    std::ifstream in(log);
    std::stringstream logged;
    logged << in.rdbuf();
    EXPECT_NE(logged.str().find("melo lsp: textDocument/didChange: "), std::string::npos) << logged.str();
}

}  // namespace
}  // namespace melodine::testing
