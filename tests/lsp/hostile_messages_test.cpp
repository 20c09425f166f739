// Messages an attacker or a broken client may send, and files that are no
// files: the server refuses them, says so in its log, and goes on serving.
// Every wait is bounded by the client.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "lsp/lsp_client.h"
#include "support/temp_dir.h"

namespace melodine::testing {
namespace {

constexpr auto kBound = std::chrono::seconds(20);

class Hostile : public ::testing::Test {
protected:
    void initialize(LspClient& client) {
        ASSERT_TRUE(client.request(1, "initialize", {{"capabilities", Json::object()}}));
        ASSERT_TRUE(client.response(1, kBound)) << "no answer to initialize from " << melo_binary();
    }
    void open(LspClient& client, const std::string& uri, const std::string& text) {
        ASSERT_TRUE(client.open(uri, text));
    }
    // The server still answers: a shutdown gets its null result, exit ends it with 0.
    void still_serving(LspClient& client, int id) {
        ASSERT_TRUE(client.request(id, "shutdown", nullptr));
        const auto reply = client.response(id, kBound);
        ASSERT_TRUE(reply) << "no answer after the fault";
        EXPECT_TRUE((*reply)["result"].is_null()) << reply->dump();
        ASSERT_TRUE(client.notify("exit", nullptr));
        EXPECT_EQ(client.wait_exit(kBound), 0);
    }
    std::string uri(const std::string& name) const { return "file://" + dir.path() + "/" + name; }

    TempDir dir{false};
};

// A change whose range is out of every line's reach is refused; the text
// stays as it was, so the diagnostics of a later request are the old ones.
TEST_F(Hostile, AChangeWithARangeOutOfReachIsRefused) {
    const Json bad_lines[] = {-1, 4294967296LL, "one", nullptr};
    for (const Json& line : bad_lines) {
        SCOPED_TRACE(line.dump());
        LspClient client(dir.path());
        initialize(client);
        open(client, uri("s.ftm"), "M1|1 2 3 4|\n");
        const Json change = {
            {"range",
             {{"start", {{"line", line}, {"character", 0}}}, {"end", {{"line", 0}, {"character", 0}}}}},
            {"text", "K"}};
        ASSERT_TRUE(client.notify("textDocument/didChange",
                                  {{"textDocument", {{"uri", uri("s.ftm")}, {"version", 2}}},
                                   {"contentChanges", Json::array({change})}}));
        ASSERT_TRUE(
            client.request(2, "textDocument/documentSymbol", {{"textDocument", {{"uri", uri("s.ftm")}}}}));
        const auto symbols = client.response(2, kBound);
        ASSERT_TRUE(symbols) << "no answer after the change";
        EXPECT_TRUE(symbols->contains("result")) << symbols->dump();
        still_serving(client, 3);
    }
}

// Each change goes through the whole text: a notification of a thousand
// on a 4 MB score is refused whole (the text stays), two are taken.
TEST_F(Hostile, TooManyChangesAtOnceOnALargeScoreAreRefused) {
    std::string text = "M1|1|\n";
    while (text.size() < (4u << 20)) text += "M1|1 2 3 4|5 6 7 1|\n";
    LspClient client(dir.path());
    initialize(client);
    open(client, uri("s.ftm"), text);
    const Json insert = {
        {"range", {{"start", {{"line", 0}, {"character", 3}}}, {"end", {{"line", 0}, {"character", 3}}}}},
        {"text", "2 "}};
    const auto first_line_tokens = [&](int id) {
        EXPECT_TRUE(
            client.request(id, "textDocument/semanticTokens/range",
                           {{"textDocument", {{"uri", uri("s.ftm")}}}, {"range", range(0, 0, 0, 20)}}));
        const auto reply = client.response(id, kBound);
        return reply ? (*reply)["result"]["data"] : Json();
    };
    ASSERT_TRUE(
        client.notify("textDocument/didChange", {{"textDocument", {{"uri", uri("s.ftm")}, {"version", 2}}},
                                                 {"contentChanges", Json(std::vector<Json>(1000, insert))}}));
    // "M1|1|" as it was: the header, the note, the bar line.
    EXPECT_EQ(first_line_tokens(2), Json({0, 0, 3, 3, 0, 0, 3, 1, 4, 0, 0, 1, 1, 9, 0}));
    ASSERT_TRUE(
        client.notify("textDocument/didChange", {{"textDocument", {{"uri", uri("s.ftm")}, {"version", 3}}},
                                                 {"contentChanges", Json(std::vector<Json>(2, insert))}}));
    // "M1|2 2 1|": notes at 3, 5 and 7, the bar line at 8.
    EXPECT_EQ(first_line_tokens(3),
              Json({0, 0, 3, 3, 0, 0, 3, 1, 4, 0, 0, 2, 1, 4, 0, 0, 2, 1, 4, 0, 0, 1, 1, 9, 0}));
    still_serving(client, 4);
}

// An instrument that is a FIFO cannot be opened, as any file that is not a
// regular one: error 6100 on its switch, and the server never waits on it.
TEST_F(Hostile, AnInstrumentThatIsAFifoCannotBeOpened) {
    std::filesystem::create_directory(dir.file("tmbdir"));
    ASSERT_EQ(::mkfifo(dir.file("tmbdir/FIFO.TMB").c_str(), 0600), 0);
    LspClient client(dir.path());
    initialize(client);
    open(client, uri("s.ftm"), ".TMBPATH tmbdir\nM1|[INS=FIFO]1 2 3 4|\n");
    const auto published = client.notification("textDocument/publishDiagnostics", kBound);
    ASSERT_TRUE(published) << "no diagnostics: the server waits on the FIFO";
    const Json& list = (*published)["params"]["diagnostics"];
    ASSERT_EQ(list.size(), 1u) << list.dump();
    EXPECT_EQ(list[0]["code"], 6100);
    EXPECT_EQ(list[0]["severity"], 1);
    EXPECT_EQ(list[0]["range"]["start"]["line"], 1);
    EXPECT_NE(list[0]["message"].get<std::string>().find("tmbdir/FIFO.TMB : open file failed"),
              std::string::npos)
        << list.dump();
    still_serving(client, 2);
}

// A URI with a NUL, escaped or raw, would name the file before the NUL:
// the document is refused, so nothing is listed from that folder.
TEST_F(Hostile, AUriWithANulIsRefused) {
    dir.write("PIANO.TMB", std::string(52, '\0'));
    for (const std::string& bad : {uri("s.ftm%00/x.ftm"), uri("s.ftm") + std::string(1, '\0') + "/x.ftm"}) {
        LspClient client(dir.path());
        initialize(client);
        open(client, bad, "M1|[INS=]1 2 3 4|\n");
        ASSERT_TRUE(client.request(2, "textDocument/completion", at(bad, 0, 7)));
        const auto reply = client.response(2, kBound);
        ASSERT_TRUE(reply);
        ASSERT_TRUE(reply->contains("error")) << reply->dump();
        EXPECT_EQ((*reply)["error"]["code"], -32803);  // the document is not open
        still_serving(client, 3);
    }
}

}  // namespace
}  // namespace melodine::testing
