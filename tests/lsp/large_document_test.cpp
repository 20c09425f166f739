// Bounds for a large score: the semantic tokens of a range (the lines an
// editor shows) whatever the size, read for those lines alone; the whole
// document's tokens refused above 16 MB. Expected numbers are worked out
// from the protocol's relative encoding by hand.
#include <gtest/gtest.h>

#include <string>

#include "lsp/lsp_client.h"
#include "support/temp_dir.h"

namespace melodine::testing {
namespace {

// The legend's indices: namespace 3 (voice header), number 4 (note),
// keyword 9 (bar line).
constexpr int kHeader = 3, kNote = 4, kBar = 9;

class LargeDocument : public ::testing::Test {
protected:
    void start(const std::string& text) {
        ASSERT_TRUE(client.request(1, "initialize", {{"capabilities", Json::object()}}));
        const auto init = client.response(1);
        ASSERT_TRUE(init);
        EXPECT_EQ((*init)["result"]["capabilities"]["semanticTokensProvider"]["range"], true);
        ASSERT_TRUE(client.open(uri, text));
    }
    std::optional<Json> tokens_of_lines(int id, int first, int last) {
        if (!client.request(id, "textDocument/semanticTokens/range",
                            {{"textDocument", {{"uri", uri}}}, {"range", range(first, 0, last, 7)}}))
            return std::nullopt;
        return client.response(id, std::chrono::minutes(5));
    }

    TempDir dir{false};
    LspClient client{dir.path()};
    std::string uri = "file://" + dir.path() + "/s.ftm";
};

TEST_F(LargeDocument, ARangeGivesTheTokensOfItsLinesAlone) {
    start("M1|1 2|\nM1|3 4|\nM1|5 6|\n");
    const auto reply = tokens_of_lines(2, 1, 1);
    ASSERT_TRUE(reply);
    // Line 1 from (0, 0): "M1|" at 1:0, "3" at 1:3, "4" two on, "|" one on.
    const Json expected = {1, 0, 3, kHeader, 0, 0, 3, 1, kNote, 0, 0, 2, 1, kNote, 0, 0, 1, 1, kBar, 0};
    EXPECT_EQ((*reply)["result"]["data"], expected) << reply->dump();
}

// 17 MB: .LINE5 first, so that letters are notes also in a window read far
// from it; a marked line deep inside.
TEST_F(LargeDocument, AboveSixteenMegabytesTheWholeIsRefusedAndARangeServed) {
    const std::string line = "M1|C D E F|G A B C|C D E F|G A B C|\n";  // 36 bytes
    const std::size_t lines = (17u << 20) / line.size();
    std::string text = ".LINE5\n";
    text.reserve(lines * line.size() + 64);
    for (std::size_t i = 0; i < lines; ++i) text += i == 300000 ? "M2|E G|\n" : line;
    start(text);

    ASSERT_TRUE(client.request(2, "textDocument/semanticTokens/full", {{"textDocument", {{"uri", uri}}}}));
    const auto full = client.response(2, std::chrono::minutes(5));
    ASSERT_TRUE(full);
    ASSERT_TRUE(full->contains("error")) << full->dump().substr(0, 200);
    EXPECT_EQ((*full)["error"]["code"], -32803);
    EXPECT_EQ((*full)["error"]["message"], "a score of " + std::to_string(text.size()) +
                                               " bytes, more than the 16777216 whose tokens are sent whole: "
                                               "ask for a range");

    // The marked line is the document's line 300001 (the .LINE5 line is 0).
    const auto reply = tokens_of_lines(3, 300001, 300001);
    ASSERT_TRUE(reply);
    const Json expected = {300001, 0, 3, kHeader, 0, 0, 3, 1, kNote, 0, 0, 2, 1, kNote, 0, 0, 1, 1, kBar, 0};
    EXPECT_EQ((*reply)["result"]["data"], expected) << reply->dump();

    // The outline is read a line at a time: the header's hover counts the
    // voice's one line; the symbols list 5,000 of M1's 495,159 lines
    // (17,825,792 / 36 = 495,160 voice lines, one of them M2's) and so
    // none of M2's; the folds are the block of voice lines (document lines
    // 1 to 495,160) and the runs of M1 on each side of M2's line.
    ASSERT_TRUE(client.request(
        5, "textDocument/hover",
        {{"textDocument", {{"uri", uri}}}, {"position", {{"line", 300001}, {"character", 1}}}}));
    const auto hover = client.response(5, std::chrono::minutes(5));
    ASSERT_TRUE(hover);
    const std::string said = (*hover)["result"]["contents"]["value"];
    EXPECT_EQ(said.rfind("**M2**", 0), 0u) << said;
    EXPECT_EQ(said.substr(said.size() - 8), "- 1 line") << said;

    ASSERT_TRUE(client.request(6, "textDocument/documentSymbol", {{"textDocument", {{"uri", uri}}}}));
    const auto symbols = client.response(6, std::chrono::minutes(5));
    ASSERT_TRUE(symbols);
    const Json& listed = (*symbols)["result"];
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0]["name"], ".LINE5");
    EXPECT_EQ(listed[1]["detail"], "495159 lines, 5000 listed");
    EXPECT_EQ(listed[1]["children"].size(), 5000u);
    EXPECT_EQ(listed[2]["detail"], "1 line, 0 listed");

    ASSERT_TRUE(client.request(7, "textDocument/foldingRange", {{"textDocument", {{"uri", uri}}}}));
    const auto folds = client.response(7, std::chrono::minutes(5));
    ASSERT_TRUE(folds);
    const Json expected_folds = {{{"startLine", 1}, {"endLine", 495160}, {"kind", "region"}},
                                 {{"startLine", 1}, {"endLine", 300000}, {"kind", "region"}},
                                 {{"startLine", 300002}, {"endLine", 495160}, {"kind", "region"}}};
    EXPECT_EQ((*folds)["result"], expected_folds) << folds->dump();

    ASSERT_TRUE(client.request(4, "shutdown", nullptr));
    ASSERT_TRUE(client.response(4, std::chrono::minutes(5)));
    ASSERT_TRUE(client.notify("exit", nullptr));
    EXPECT_EQ(client.wait_exit(), 0);
}

}  // namespace
}  // namespace melodine::testing
