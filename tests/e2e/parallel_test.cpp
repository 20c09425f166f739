// Compiles started at once in one directory do not disturb each other: each
// spills to a file of its own and writes its module under a name of its own
// until it is complete.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../bench/score_generator.h"
#include "e2e/child_process.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace melodine::testing {
namespace {

// Compiles the generated scores one after another to get reference modules, then starts the same
// number of processes together and compares their results byte for byte. One test gives each
// process its own score, the other gives them all the same score and so the same module name. The
// closing directory listings catch leftover temporary files.
constexpr int kRuns = 8;

// Eight different scores whose event streams each pass 65,535 bytes.
std::vector<std::string> scores() {
    std::vector<std::string> texts;
    texts.reserve(kRuns);
    for (int i = 0; i < kRuns; ++i) {
        bench::ScoreShape shape;
        // Sizes go from 300 to 580 KiB and voices from 1 to 15 in steps of two. With a seed of its
        // own for each score, a module mixed up with a neighbour's shows as a difference.
        shape.bytes = (300 + 40 * i) << 10;
        shape.voices = 1 + 2 * i;
        shape.instruments = true;
        shape.seed = static_cast<uint32_t>(100 + i);
        texts.push_back(bench::generate_score(shape).text);
    }
    return texts;
}

// The generated scores are made with instruments on, so both files must be in the directory before
// any compile starts.
void add_instruments(const TempDir& dir) {
    dir.write("PIANO.TMB", bench::instrument_file(0));
    dir.write("ORGAN.TMB", bench::instrument_file(1));
}

std::string score_name(int i) { return "s" + std::to_string(i); }

// Compiles each score on its own; the modules they give.
std::vector<std::vector<uint8_t>> alone(const std::vector<std::string>& texts) {
    TempDir dir(false);
    add_instruments(dir);
    std::vector<std::vector<uint8_t>> modules;
    for (int i = 0; i < kRuns; ++i) {
        dir.write(score_name(i) + ".ftm", texts[i]);
        // /M1 rather than /M0: the message that proves the spill is needed. Without a spill the
        // parallel runs would not compete for temporary files at all.
        const RunResult r = run_melodine({score_name(i), "/M1"}, dir.path());
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_NE(r.out.find("Temporary file %%ORK%% created"), std::string::npos)
            << "score " << i << " did not spill";
        modules.push_back(dir.read(score_name(i) + ".ork"));
    }
    return modules;
}

TEST(ParallelCompiles, EightDifferentScoresInOneDirectoryGiveTheirOwnModules) {
    const auto texts = scores();
    const auto expected = alone(texts);

    TempDir dir(false);
    add_instruments(dir);
    for (int i = 0; i < kRuns; ++i) dir.write(score_name(i) + ".ftm", texts[i]);
    std::vector<pid_t> pids;
    pids.reserve(kRuns);
    // All children are started before the first wait, so that they overlap. The waits use EXPECT,
    // so one failed run does not keep the others from being waited for.
    for (int i = 0; i < kRuns; ++i)
        pids.push_back(start_child(binary_path("src/melodine"), {score_name(i), "/M0"}, dir.path()));
    for (int i = 0; i < kRuns; ++i) EXPECT_EQ(wait_child(pids[i]), 0) << "score " << i;

    for (int i = 0; i < kRuns; ++i) {
        const auto module = dir.read(score_name(i) + ".ork");
        EXPECT_GT(module.size(), 65535u);
        EXPECT_TRUE(module == expected[i]) << "module " << i << " differs from the one compiled alone";
    }
    std::vector<std::string> names{"ORGAN.TMB", "PIANO.TMB"};
    for (int i = 0; i < kRuns; ++i) {
        names.push_back(score_name(i) + ".ftm");
        names.push_back(score_name(i) + ".ork");
    }
    // The names are sorted for the comparison with the directory listing; capitals come before
    // small letters.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(dir.entries(), names) << "something temporary was left";
}

TEST(ParallelCompiles, EightCompilesOfOneScoreLeaveOneCompleteModule) {
    const auto texts = scores();
    // Only the module of score 3 is used as the reference here.
    const auto expected = alone(texts);

    TempDir dir(false);
    add_instruments(dir);
    dir.write("s3.ftm", texts[3]);
    std::vector<pid_t> pids;
    pids.reserve(kRuns);
    for (int i = 0; i < kRuns; ++i)
        pids.push_back(start_child(binary_path("src/melodine"), {"s3", "/M0"}, dir.path()));
    for (int i = 0; i < kRuns; ++i) EXPECT_EQ(wait_child(pids[i]), 0) << "run " << i;
    // Whichever run finishes last, the bytes must be those of a compile on its own; pieces from
    // two runs would differ.
    EXPECT_TRUE(dir.read("s3.ork") == expected[3]);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"ORGAN.TMB", "PIANO.TMB", "s3.ftm", "s3.ork"}));
}

}  // namespace
}  // namespace melodine::testing
