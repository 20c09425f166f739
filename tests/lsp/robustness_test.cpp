// What a client gets wrong, and a score far larger than any real one: the
// server answers with the error the protocol names, or a result, and goes
// on serving; it never crashes or hangs.
#include <gtest/gtest.h>

#include <string>

#include "lsp/lsp_client.h"
#include "support/temp_dir.h"

namespace melodine::testing {
namespace {

class Robustness : public ::testing::Test {
protected:
    void initialize(LspClient& client) {
        ASSERT_TRUE(client.request(1, "initialize", {{"capabilities", Json::object()}}));
        ASSERT_TRUE(client.response(1)) << "no answer to initialize from " << melo_binary();
    }
    // The server still answers: a shutdown gets its null result.
    void still_serving(LspClient& client, int id) {
        ASSERT_TRUE(client.request(id, "shutdown", nullptr));
        const auto reply = client.response(id);
        ASSERT_TRUE(reply) << "no answer after the fault";
        EXPECT_TRUE((*reply)["result"].is_null()) << reply->dump();
        ASSERT_TRUE(client.notify("exit", nullptr));
        EXPECT_EQ(client.wait_exit(), 0);
    }

    TempDir dir{false};
};

struct BadMessage {
    const char* what;
    std::string bytes;  // framing included
    int code;           // the error expected, with the id null
};

std::string framed(const std::string& body) {
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

TEST_F(Robustness, AMalformedMessageGetsAnErrorAndTheServerGoesOn) {
    const BadMessage cases[] = {
        {"not JSON", framed(R"({"jsonrpc":"2.0","id":)"), -32700},
        {"a header without a length", "Content-Type: text/plain\r\n\r\n", -32700},
        {"a length that is not a number", "Content-Length: many\r\n\r\n", -32700},
        {"JSON that is no message", framed("[1,2,3]"), -32600},
        {"a message without a method", framed(R"({"jsonrpc":"2.0","id":7})"), -32600},
        {"a method that is not a string", framed(R"({"jsonrpc":"2.0","id":7,"method":12})"), -32600},
    };
    for (const BadMessage& bad : cases) {
        SCOPED_TRACE(bad.what);
        LspClient client(dir.path());
        initialize(client);
        ASSERT_TRUE(client.send_bytes(bad.bytes));
        const auto reply = client.next();
        ASSERT_TRUE(reply);
        ASSERT_TRUE(reply->contains("error")) << reply->dump();
        EXPECT_EQ((*reply)["error"]["code"], bad.code);
        EXPECT_EQ((*reply)["id"], bad.code == -32700 ? Json(nullptr) : (*reply)["id"]);
        still_serving(client, 2);
    }
}

TEST_F(Robustness, RequestsTheServerCannotServeGetTheirErrors) {
    LspClient client(dir.path());
    ASSERT_TRUE(client.request(1, "textDocument/hover", at("file:///x.ftm", 0, 0)));
    auto reply = client.response(1);
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["error"]["code"], -32002);  // not initialized yet

    ASSERT_TRUE(client.request(2, "initialize", {{"capabilities", Json::object()}}));
    ASSERT_TRUE(client.response(2));
    ASSERT_TRUE(client.request(3, "workspace/whatever", Json::object()));
    reply = client.response(3);
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["error"]["code"], -32601);

    // An unknown notification is passed over without an answer.
    ASSERT_TRUE(client.notify("$/somethingNew", Json::object()));
    ASSERT_TRUE(client.request(4, "textDocument/hover", {{"textDocument", {{"uri", "file:///x.ftm"}}}}));
    reply = client.next();
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["id"], 4);
    EXPECT_EQ((*reply)["error"]["code"], -32602);  // no position

    ASSERT_TRUE(client.request(5, "textDocument/hover", at("file:///not-open.ftm", 0, 0)));
    reply = client.response(5);
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["error"]["code"], -32803);

    ASSERT_TRUE(client.request(6, "shutdown", nullptr));
    ASSERT_TRUE(client.response(6));
    ASSERT_TRUE(
        client.request(7, "textDocument/documentSymbol", {{"textDocument", {{"uri", "file:///x.ftm"}}}}));
    reply = client.response(7);
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["error"]["code"], -32600);  // after shutdown
    ASSERT_TRUE(client.notify("exit", nullptr));
    EXPECT_EQ(client.wait_exit(), 0);
}

TEST_F(Robustness, ExitWithoutShutdownAndTheEndOfInputEndTheServerWithStatusOne) {
    {
        LspClient client(dir.path());
        initialize(client);
        ASSERT_TRUE(client.notify("exit", nullptr));
        EXPECT_EQ(client.wait_exit(), 1);
    }
    {
        LspClient client(dir.path());
        initialize(client);
        client.close_input();
        EXPECT_EQ(client.wait_exit(), 1);
    }
}

// 1,200 lines with an unknown character each: the first thousand errors
// are shown, in order, and a last entry counts the 200 left.
TEST_F(Robustness, AThousandDiagnosticsAreShownAndTheRestCounted) {
    std::string text;
    for (int i = 0; i < 1200; ++i) text += "M1|K1 2 3 4|\n";
    LspClient client(dir.path());
    initialize(client);
    ASSERT_TRUE(client.open("file://" + dir.path() + "/many.ftm", text));
    const auto published = client.notification("textDocument/publishDiagnostics");
    ASSERT_TRUE(published);
    const Json& list = (*published)["params"]["diagnostics"];
    ASSERT_EQ(list.size(), 1001u);
    EXPECT_EQ(list[999]["range"], range(999, 3, 999, 4));
    EXPECT_EQ(list[999]["message"], "'K' : unknown character (bar 1000 of M1)");
    EXPECT_EQ(list[1000]["message"], "200 more diagnostics not shown; melodine prints them all");
    EXPECT_EQ(list[1000]["severity"], 3);
    still_serving(client, 2);
}

// 10 MB of music in lines of 4 bars, every bar whole, then one mistake at
// the very end: the diagnostics name it, and the outline and the tokens
// come back whole.
TEST_F(Robustness, ATenMegabyteScoreIsServed) {
    const std::string line = "M1|1 2 3 4|5 6 7 +1|_1 2 3 4|5 6 7 1|\n";  // 38 bytes
    const std::size_t lines = (10u << 20) / line.size() + 1;
    std::string text;
    text.reserve(lines * line.size() + 16);
    for (std::size_t i = 0; i < lines; ++i) text += line;
    text += "M1|K|\n";
    const std::string uri = "file://" + dir.path() + "/huge.ftm";

    LspClient client(dir.path());
    initialize(client);
    ASSERT_TRUE(client.open(uri, text));
    // A bound against a hang, not a time to meet: a sanitizer build on a
    // loaded machine takes a minute.
    const auto published = client.notification("textDocument/publishDiagnostics", std::chrono::minutes(5));
    ASSERT_TRUE(published) << "no diagnostics for the large score";
    const Json& list = (*published)["params"]["diagnostics"];
    ASSERT_FALSE(list.empty());
    bool found = false;
    const int last = static_cast<int>(lines);
    for (const Json& d : list)
        if (d["code"] == 6110 && d["range"] == range(last, 3, last, 4)) found = true;
    EXPECT_TRUE(found) << list.dump(1).substr(0, 2000);

    ASSERT_TRUE(client.request(2, "textDocument/semanticTokens/full", {{"textDocument", {{"uri", uri}}}}));
    const auto tokens = client.response(2, std::chrono::minutes(5));
    ASSERT_TRUE(tokens);
    // Per line: the header, 16 notes, 2 octave marks, 4 bar lines; the
    // last line its header and its bar line (a K is no mark).
    EXPECT_EQ((*tokens)["result"]["data"].size(), (lines * 23 + 2) * 5);

    ASSERT_TRUE(client.request(3, "textDocument/documentSymbol", {{"textDocument", {{"uri", uri}}}}));
    const auto symbols = client.response(3, std::chrono::minutes(5));
    ASSERT_TRUE(symbols);
    ASSERT_EQ((*symbols)["result"].size(), 1u);
    EXPECT_EQ((*symbols)["result"][0]["name"], "M1");
    still_serving(client, 4);
}

// The outline lists at most 5,000 voice lines, counted over all the
// voices: of 2,000 lines in each of M1 to M4, M1 and M2 list all, M3 the
// 1,000 left and M4 none; each voice says how many it has.
TEST_F(Robustness, TheOutlineListsAtMostFiveThousandLinesInAll) {
    std::string text;
    for (int i = 0; i < 2000; ++i) text += "M1|1 2 3 4|\nM2|5 6 7 1|\nM3|1 1 1 1|\nM4|2 2 2 2|\n";
    const std::string uri = "file://" + dir.path() + "/many.ftm";
    LspClient client(dir.path());
    initialize(client);
    ASSERT_TRUE(client.open(uri, text));
    ASSERT_TRUE(client.request(2, "textDocument/documentSymbol", {{"textDocument", {{"uri", uri}}}}));
    const auto symbols = client.response(2, std::chrono::minutes(5));
    ASSERT_TRUE(symbols);
    const Json& voices = (*symbols)["result"];
    ASSERT_EQ(voices.size(), 4u);
    const struct {
        const char* detail;
        std::size_t listed;
    } expected[] = {{"2000 lines", 2000},
                    {"2000 lines", 2000},
                    {"2000 lines, 1000 listed", 1000},
                    {"2000 lines, 0 listed", 0}};
    for (std::size_t v = 0; v < 4; ++v) {
        EXPECT_EQ(voices[v]["detail"], expected[v].detail) << v;
        EXPECT_EQ(voices[v]["children"].size(), expected[v].listed) << v;
    }
    still_serving(client, 3);
}

}  // namespace
}  // namespace melodine::testing
