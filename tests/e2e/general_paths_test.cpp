// The fast paths against the general ones: the program built with its
// fast paths off must print, exit and write exactly as the real one, on
// scores that take every fast path and every way around it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../bench/score_generator.h"
#include "support/file_text.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace melodine::testing {
namespace {

namespace fs = std::filesystem;

struct Outcome {
    RunResult run;
    std::string module;  // "(none)" when no module was left
};

Outcome compile_with(const std::string& program, const std::string& score, const std::string& level) {
    TempDir dir(false);
    fs::copy(fs::path(MELODINE_SOURCE_DIR) / "examples" / "instruments",
             fs::path(dir.path()) / "instruments");
    std::ofstream(fs::path(dir.path()) / "song.ftm", std::ios::binary) << score;
    Outcome o;
    // SOUND keeps the working directory, which differs, out of the messages.
    o.run = run_binary(program, {"song", level}, dir.path(), {{"SOUND", "/nowhere"}});
    const fs::path module = fs::path(dir.path()) / "song.ork";
    o.module = fs::exists(module) ? file_text(module) : "(none)";
    return o;
}

std::vector<std::string> scores() {
    std::vector<std::string> all;
    for (const auto& e : fs::directory_iterator(fs::path(MELODINE_SOURCE_DIR) / "examples"))
        if (e.path().extension() == ".ftm") all.push_back(file_text(e.path()));
    for (const int voices : {1, 3, 16}) {
        for (const std::size_t bytes : {std::size_t{2} << 10, std::size_t{200} << 10}) {
            bench::ScoreShape shape;
            shape.voices = voices;
            shape.bytes = bytes;
            shape.instruments = voices == 3;
            shape.seed = static_cast<uint32_t>(bytes + std::size_t{7} * static_cast<std::size_t>(voices));
            all.push_back(bench::generate_score(shape).text);
        }
    }
    // Groups that end past 16 bytes or at a line end, blanks and marks to
    // tidy, colons, switch groups across lines and unclosed, ties and holds
    // across lines, a line over the limit, letters, tabs, errors, groups
    // that last nothing.
    const char* const hand_made[] = {
        "M1|1234567123456712T 1 2 3|\nM1|5 6 7 1|\n",
        "m1 : 1 2  3 - ; comment\nM1|\t4 # 5 ~ 6 @ 7 .|\n",
        "M1|[VEL = 64, X=L] 1 2 [C] 3 [O='A'] 4|\nM1|[S=90\nM1|,T=3/4] 1 2 3|\n",
        "M1|[INS=PIANO 1 2 3 4|\nM1|1 2 3 4]\n",
        "M1|1 2 3 4-|\nM1|-- 5^|\nM1|5 6 7.1/|\nM2|1/////2 3 4 5|\n",
        ".LINE5\n.KEY G\nM1|G A B C|D E F# G|\nM1|1 0 W X Y Z|\n",
        "M1|1 K 2|3 ] 4|\nM17|1|\nM1 1 2|\nM1|_ _ _ _ + + + + + + + + +1|\n",
        "M1|1 2 3 4|\nM2|1.2/ 3-|4 5 6 7|\nM3|123T 4 5 6|\n",
        "M1|1 23\nM2|1K\nM1|4K5\nM2|2\nM1|67\nM3|12\nM3|3K4\nM3|5//////6/|\n",
    };
    for (const char* s : hand_made) all.emplace_back(s);
    std::string long_line = "M1|";
    for (int bar = 0; bar < 25; ++bar) long_line += "1 2 3 4|";
    all.push_back(long_line + "\n");  // 203 characters: read in two pieces
    return all;
}

TEST(GeneralPaths, SameOutputAndModuleAsTheFastPaths) {
    const std::string fast = binary_path("src/melodine");
    const std::string general = binary_path("src/melodine-general-paths");
    ASSERT_TRUE(fs::exists(general)) << general;
    int n = 0;
    for (const std::string& score : scores()) {
        for (const char* level : {"/M1", "/M2"}) {
            const Outcome a = compile_with(fast, score, level);
            const Outcome b = compile_with(general, score, level);
            EXPECT_EQ(a.run.status, b.run.status) << "score " << n << " " << level;
            EXPECT_EQ(a.run.out, b.run.out) << "score " << n << " " << level;
            EXPECT_EQ(a.run.err, b.run.err) << "score " << n << " " << level;
            EXPECT_TRUE(a.module == b.module) << "score " << n << " " << level;
        }
        ++n;
    }
}

}  // namespace
}  // namespace melodine::testing
