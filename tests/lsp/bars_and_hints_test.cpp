// The language server agrees with the hand-worked table of bar starts
// (tests/data/bar_starts.json): hovering a bar's first note names the bar
// and beat as written and the second the module sounds it. And the same
// faulty scores give the same diagnostics and hints, at the same line,
// column, voice and bar, as `melo check --json`, also after a line longer
// than one read of the compiler and after characters of several bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "lsp/lsp_client.h"
#include "support/run_binary.h"
#include "support/score_texts.h"
#include "support/temp_dir.h"

namespace melodine::testing {
namespace {

Json table() {
    std::ifstream in(std::string(MELODINE_TEST_DATA) + "/bar_starts.json");
    return Json::parse(in);
}

TEST(BarHover, EveryBarOfTheTableStartsWhereItIsWritten) {
    const Json all = table();
    for (const Json& piece : all["pieces"]) {
        SCOPED_TRACE(piece["name"].get<std::string>());
        TempDir dir{false};
        const std::string uri = "file://" + dir.path() + "/s.ftm";
        LspClient client(dir.path());
        initialize_and_open(client, uri, piece["score"]);
        ASSERT_TRUE(client.notification("textDocument/publishDiagnostics"));
        int id = 2;
        for (const Json& b : piece["bars"]) {
            // The scores are ASCII: UTF-16 units are characters.
            ASSERT_TRUE(client.request(id, "textDocument/hover",
                                       at(uri, b["line"][0].get<int>() - 1, b["line"][1].get<int>() - 1)));
            const auto reply = client.response(id++);
            ASSERT_TRUE(reply);
            const std::string hover = (*reply)["result"]["contents"]["value"];
            char seconds[64];
            std::snprintf(seconds, sizeof seconds, "sounds at %.3f s",
                          b["tick"].get<double>() * 12428.0 / 1193180.0);
            const std::string bar = "bar " + std::to_string(b["bar"].get<int>()) + ", beat 1\n";
            EXPECT_NE(hover.find(bar), std::string::npos) << bar << " not in:\n" << hover;
            EXPECT_NE(hover.find(seconds), std::string::npos) << seconds << " not in:\n" << hover;
        }
    }
}

// One finding as both faces give it: line and column from 1, in characters.
struct Place {
    int line = 0, column = 0;
    std::string voice;
    int bar = 0;
    std::string message;
    bool operator==(const Place&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Place& p) {
    return os << p.line << ":" << p.column << " " << p.voice << " bar " << p.bar << " " << p.message;
}

// UTF-16 units of a line's text up to its character column.
int characters(const std::string& line, int units) {
    int column = 1;
    for (std::size_t i = 0; i < line.size() && units > 0;) {
        const auto c = static_cast<unsigned char>(line[i]);
        const int bytes = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        units -= bytes == 4 ? 2 : 1;
        i += static_cast<std::size_t>(bytes);
        ++column;
    }
    return column;
}

TEST(HintAgreement, MeloCheckAndTheServerGiveTheSamePlaces) {
    const std::vector<std::string> scores = {
        // A cut line, then a short bar, an unplayed note and a late header line.
        long_line() + "M1|1 2 3|5 6 7 1\n.TEMPO 90\n",
        // Characters of several bytes before and inside the music.
        ".TITLE \xC3\xBC\xC3\xBC\n.KEY Bb\nM1|\xF0\x9F\x8E\xB5 1 2 3|[1=Am]1 2 3 4|\nM2 5 6|\n",
        // A pickup in M1 only, a swallowing header.
        "M1|%1|2---|3---|\nM2|1---|2---|\nM3 1 2|1 2 3 4|\n",
    };
    for (const std::string& score : scores) {
        TempDir dir{false};
        dir.write("s.ftm", score);
        const RunResult check = run_binary(melo_binary(), {"check", "--json", "s.ftm"}, dir.path());
        const Json doc = Json::parse(check.out);
        std::vector<Place> want;
        for (const Json& d : doc["files"][0]["diagnostics"])
            want.push_back({d["line"].get<int>(), d["column"].is_null() ? 0 : d["column"].get<int>(),
                            d["voice"].is_null() ? "" : d["voice"].get<std::string>(),
                            d["bar"].is_null() ? 0 : d["bar"].get<int>(), d["message"]});
        ASSERT_FALSE(want.empty());

        const std::string uri = "file://" + dir.path() + "/s.ftm";
        LspClient client(dir.path());
        initialize_and_open(client, uri, score);
        const auto published = client.notification("textDocument/publishDiagnostics");
        ASSERT_TRUE(published);
        std::vector<std::string> lines;
        for (std::size_t at = 0; at <= score.size();) {
            const std::size_t end = std::min(score.find('\n', at), score.size());
            lines.push_back(score.substr(at, end - at));
            at = end + 1;
        }
        std::vector<Place> got;
        for (const Json& d : (*published)["params"]["diagnostics"]) {
            const int line = d["range"]["start"]["line"].get<int>();
            const Json& data = d["data"];
            Place p{line + 1,
                    characters(lines[static_cast<std::size_t>(line)], d["range"]["start"]["character"]),
                    data.contains("voice") ? data["voice"].get<std::string>() : "",
                    data.contains("bar") ? data["bar"].get<int>() : 0, d["message"]};
            got.push_back(p);
        }
        // A diagnostic of a whole line: melo check gives no column, the
        // server a range from the line's start.
        for (std::size_t i = 0; i < std::min(got.size(), want.size()); ++i)
            if (want[i].column == 0 && got[i].column == 1) got[i].column = 0;
        // The server lists diagnostics, then hints; melo check the same.
        EXPECT_EQ(got, want) << score;
    }
}

}  // namespace
}  // namespace melodine::testing
