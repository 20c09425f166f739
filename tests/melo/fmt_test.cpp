// melo fmt, run as a user runs it: the layout worked out by hand on a small
// score, and on every example, fixture and a set of generated scores with
// their blanks scattered, the promise that matters: the module and the
// diagnostics do not change, every line stays within what the compiler
// reads whole, and a second run changes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "../bench/score_generator.h"
#include "compiler/compile.h"
#include "melo/fmt/score_format.h"
#include "melo/melo_run.h"
#include "support/file_text.h"

namespace melo::testing {
namespace {

namespace fs = std::filesystem;
using melodine::testing::file_text;

// Every instrument reads as the same file, on both sides.
melodine::CompileResult compiled(const std::string& score) {
    melodine::CompileInput input;
    input.score = score;
    input.options.collect_music = false;
    input.instruments = [](const std::string&) { return std::optional(std::vector<uint8_t>(52, 7)); };
    return melodine::compile(input);
}

std::vector<std::string> diagnostic_texts(const melodine::CompileResult& r) {
    std::vector<std::string> texts;
    for (const auto& d : r.diagnostics) texts.push_back(d.text);
    return texts;
}

// Lines with their breaks cut off ("\r\n" or "\n").
std::vector<std::string> lines_with_breaks(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t from = 0; from < text.size();) {
        const std::size_t lf = text.find('\n', from);
        const std::size_t end = lf == std::string::npos ? text.size() : lf;
        lines.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    return lines;
}

TEST(Fmt, LinesTheBarsOfABlockUpAndKeepsTheRest) {
    TempDir dir(false);
    // A line of 170 characters: the compiler reads it in two pieces, so it
    // and its block stay as written.
    const std::string long_line =
        "M1|" + std::string(40, ' ') + "1 2 3 4|" + std::string(110, ' ') + "5 6 7 1|";
    ASSERT_EQ(long_line.size(), 3u + 40 + 8 + 110 + 8);
    const std::string score =
        ".TEMPO 120\n"
        "; the tune\n"
        "M1|[INS=FLUTE]1 2  3 4 | 5 - 6 - |1 ; first\n"
        "m2 : 1 1 1 1|2 2 2 2|\n"
        "M10|0 0 0 0|0 0 0 0|  ;ten\r\n"
        "\n" +
        long_line + "\n" + "M2|  3   3 3 3|\n";
    // Header column 4 wide ("M10|"); the first bars 18 wide (M1's), the
    // second 7; the comments one column after the longest music, 33.
    const std::string want =
        ".TEMPO 120\n"
        "; the tune\n"
        "M1| [INS=FLUTE]1 2 3 4|5- 6-  |1 ; first\n"
        "M2| 1 1 1 1           |2 2 2 2|\n"
        "M10|0 0 0 0           |0 0 0 0|  ;ten\r\n"
        "\n" +
        long_line + "\n" + "M2|3 3 3 3|\n";
    dir.write("song.ftm", score);

    RunResult run = run_melo({"fmt", "--check", "song.ftm"}, dir.path());
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.out, "song.ftm\n");
    EXPECT_EQ(file_text(dir.path() + "/song.ftm"), score) << "--check wrote";

    run = run_melo({"fmt", "--stdout", "song.ftm"}, dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, want);

    run = run_melo({"fmt", "song.ftm"}, dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(file_text(dir.path() + "/song.ftm"), want);
    run = run_melo({"fmt", "--check", "song.ftm"}, dir.path());
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out, "");
}

// The formatter's safety net: blanks the compiler drops or merges change
// nothing; a blank that splits or joins note groups, or another note, does.
TEST(Fmt, TellsALayoutFromAChangeOfMusic) {
    struct Case {
        const char* before;
        const char* after;
        bool same;
    };
    const Case cases[] = {
        {"M1|1 2 3 4|\n", "M1|  1 2   3 4   |\n", true},
        {"M1|1 - 2 3|\n", "M1|1- 2 3|\n", true},      // the blank before '-' is dropped
        {"M1|# 4 2 3 4|\n", "M1|#4 2 3 4|\n", true},  // and the one after '#'
        {"m1 : 1 2 3 4|\n", "M1|1 2 3 4|\n", true},
        // A group without a length mark: quarters with a blank or without.
        {"M1|1 2 3 4|\n", "M1|12 3 4|\n", true},
        // "12/" is two eighths; "1 2/" a quarter and an eighth.
        {"M1|1 2/3 4 4|\n", "M1|12/3 4 4|\n", false},
        {"M1|1 2 3 4|\n", "M1|1 2 3 5|\n", false},
        {"M1|1 2 3 4|\n", "M1|1 2 3 4|\nM2|1|\n", false},
    };
    for (const Case& c : cases) EXPECT_EQ(plays_the_same(c.before, c.after), c.same) << c.before << c.after;
}

// Through a link the file it names is formatted, and the link stays one.
TEST(Fmt, RewritesTheFileALinkNames) {
    TempDir dir(false);
    dir.write("real.ftm", "M1|1  2 3 4|\n");
    fs::create_symlink("real.ftm", dir.path() + "/link.ftm");
    const RunResult run = run_melo({"fmt", "link.ftm"}, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::is_symlink(dir.path() + "/link.ftm"));
    EXPECT_EQ(file_text(dir.path() + "/real.ftm"), "M1|1 2 3 4|\n");
}

TEST(Fmt, WrongCommandLinesAndMissingFiles) {
    TempDir dir(false);
    dir.write("a.ftm", "M1|1 2 3 4|\n");
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    const Case cases[] = {
        {{"fmt"}, 2},
        {{"fmt", "--check", "--stdout", "a.ftm"}, 2},
        {{"fmt", "--stdout", "a.ftm", "a.ftm"}, 2},
        {{"fmt", "--wide", "a.ftm"}, 2},
        {{"fmt", "missing.ftm"}, 1},
        {{"fmt", "--help"}, 0},
    };
    for (const Case& c : cases) {
        const RunResult run = run_melo(c.args, dir.path());
        EXPECT_EQ(run.status, c.status) << c.args.back() << ": " << run.err;
    }
    EXPECT_NE(run_melo({"fmt", "missing.ftm"}, dir.path()).err.find("missing.ftm"), std::string::npos);
}

// The blanks of a score scattered where a composer might type them: extra
// spaces and tabs between and inside groups, around bar lines and marks,
// colons for bar lines, indented and lower-case headers, trailing
// comments. Whatever it does to the music, the formatter must keep it.
std::string scattered(const std::string& text, uint32_t seed) {
    std::mt19937 rng(seed);
    std::string out;
    for (const std::string& line : lines_with_breaks(text)) {
        std::string l = line;
        if (!l.empty() && l[0] == 'M') {
            std::string messy;
            for (const char c : l) {
                const unsigned roll = rng() % 100;
                if (c == '|' && roll < 15) {
                    messy += " : ";
                    continue;
                }
                messy += c;
                if (roll < 12)
                    messy += ' ';
                else if (roll < 15)
                    messy += "\t ";
            }
            if (rng() % 4 == 0) messy = "  m" + messy.substr(1);
            if (rng() % 5 == 0) messy += " ; a remark";
            l = messy;
        }
        out += l + "\n";
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> scores() {
    std::vector<std::pair<std::string, std::string>> all;
    for (const char* folder : {"examples", "fuzz/scores", "tests/data", "editors/vscode/test/fixtures"})
        for (const auto& e :
             fs::recursive_directory_iterator(std::string(MELODINE_SOURCE_DIR) + "/" + folder))
            if (e.path().extension() == ".ftm")
                all.emplace_back(e.path().string(), file_text(e.path().string()));
    for (uint32_t seed = 1; seed <= 24; ++seed) {
        melodine::bench::ScoreShape shape;
        shape.seed = seed;
        shape.voices = static_cast<int>(1 + seed * 7 % 16);
        shape.instruments = seed % 2 == 0;
        shape.bytes = 600 + seed * 700;
        const std::string clean = melodine::bench::generate_score(shape).text;
        all.emplace_back("generated " + std::to_string(seed), clean);
        all.emplace_back("generated " + std::to_string(seed) + ", blanks scattered", scattered(clean, seed));
    }
    return all;
}

TEST(Fmt, NeverChangesWhatAScorePlays) {
    TempDir dir(false);
    for (const auto& [name, text] : scores()) {
        SCOPED_TRACE(name);
        dir.write("score.ftm", text);
        const RunResult run = run_melo({"fmt", "score.ftm"}, dir.path());
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string formatted = file_text(dir.path() + "/score.ftm");

        const melodine::CompileResult before = compiled(text), after = compiled(formatted);
        ASSERT_TRUE(before.module.has_value() == after.module.has_value());
        EXPECT_TRUE(before.module == after.module) << "the module changed";
        EXPECT_EQ(diagnostic_texts(before), diagnostic_texts(after));

        const auto old_lines = lines_with_breaks(text), new_lines = lines_with_breaks(formatted);
        ASSERT_EQ(old_lines.size(), new_lines.size());
        for (std::size_t i = 0; i < new_lines.size(); ++i) {
            std::string l = new_lines[i];
            if (!l.empty() && l.back() == '\r') l.pop_back();
            if (l.size() > 158) {
                EXPECT_EQ(new_lines[i], old_lines[i]) << "line " << i + 1 << " grew too long";
            }
        }

        const RunResult again = run_melo({"fmt", "--check", "score.ftm"}, dir.path());
        EXPECT_EQ(again.status, 0) << "a second run would change it";
    }
}

}  // namespace
}  // namespace melo::testing
