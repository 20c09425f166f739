// Inputs the fuzz targets found or that sit at their edges, replayed on every
// test run: each through the fuzz target's own harness (its checks abort on
// a broken promise, the sanitizer build catches memory faults), and each
// score also through the real binary.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "../fuzz/compile_harness.h"
#include "../fuzz/module_harness.h"
#include "support/file_text.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace melodine::testing {
namespace {

const std::string kData = std::string(MELODINE_TEST_DATA) + "/fuzz/";

std::vector<std::string> inputs(const std::string& kind) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(kData + kind, ec))
        if (e.is_regular_file()) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string test_name(const ::testing::TestParamInfo<std::string>& info) {
    std::string name = info.param;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

class CompileRegression : public ::testing::TestWithParam<std::string> {};

TEST_P(CompileRegression, HarnessAndBinaryHoldTheirPromises) {
    const std::vector<uint8_t> input = file_bytes(kData + "compile/" + GetParam());
    ASSERT_FALSE(input.empty());
    const int status = fuzzing::compile_one(input.data(), input.size());
    EXPECT_TRUE(status == 0 || status == 1);

    // The score alone (the first byte chooses the harness's settings), as a user would run it.
    TempDir dir(false);
    dir.write("song.ftm", std::string(input.begin() + 1, input.end()));
    const RunResult r = run_melodine({"song", "/M2"}, dir.path());
    EXPECT_TRUE(r.status == 0 || r.status == 1) << "status " << r.status << "\n" << r.err;
    for (const auto& name : dir.entries()) EXPECT_TRUE(name == "song.ftm" || name == "song.ork") << name;
    EXPECT_EQ(dir.exists("song.ork"), r.status == 0);
}

INSTANTIATE_TEST_SUITE_P(Fuzz, CompileRegression, ::testing::ValuesIn(inputs("compile")), test_name);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CompileRegression);

class ModuleRegression : public ::testing::TestWithParam<std::string> {};

TEST_P(ModuleRegression, ReaderAndSequencerHoldTheirPromises) {
    const std::vector<uint8_t> input = file_bytes(kData + "module/" + GetParam());
    fuzzing::play_module_bytes(input.data(), input.size());
}

INSTANTIATE_TEST_SUITE_P(Fuzz, ModuleRegression, ::testing::ValuesIn(inputs("module")), test_name);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ModuleRegression);

}  // namespace
}  // namespace melodine::testing
