// The bundled example scores: each one compiles without a single diagnostic,
// from within a copy of examples/, and leaves a module beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/gm_set_examples.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace melodine::testing {
namespace {

namespace fs = std::filesystem;

const std::string kBanner = "MELODINE 1.0 - FM music score compiler\n";
const std::string kCompleted = "  [job completed]\n";

fs::path examples_dir() { return fs::path(MELODINE_SOURCE_DIR) / "examples"; }

// The example scores that need nothing but examples/, by file name, sorted.
std::vector<std::string> example_scores() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(examples_dir()))
        if (e.is_regular_file() && e.path().extension() == ".ftm" && !uses_gm_set(e.path()))
            names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// A private copy of examples/, instruments included.
void copy_examples(const TempDir& dir) {
    fs::copy(examples_dir(), dir.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

std::string stem(const std::string& name) { return name.substr(0, name.rfind('.')); }

bool has_diagnostic(const std::string& out) {
    return out.find(": error 61") != std::string::npos || out.find(": warning 61") != std::string::npos;
}

TEST(Examples, AtLeastFiveScoresAndTheirInstruments) {
    const auto scores = example_scores();
    EXPECT_GE(scores.size(), 5u);
    for (const char* name : {"ode.ftm", "jacques.ftm", "scarboro.ftm", "grace.ftm", "peddlers.ftm"})
        EXPECT_NE(std::find(scores.begin(), scores.end(), name), scores.end()) << name;
    int instruments = 0;
    for (const auto& e : fs::directory_iterator(examples_dir() / "instruments")) {
        if (e.path().extension() != ".TMB") continue;
        ++instruments;
        // 36 bytes of header, then the 16-byte register set.
        EXPECT_GE(fs::file_size(e.path()), 52u) << e.path();
    }
    EXPECT_GE(instruments, 8);
}

TEST(Examples, EachCompilesQuietlyAtLevelZero) {
    TempDir dir(false);
    copy_examples(dir);
    for (const auto& name : example_scores()) {
        SCOPED_TRACE(name);
        const RunResult r = run_melodine({stem(name), "/M0"}, dir.path());
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, kBanner + kCompleted);
        const std::string module = stem(name) + ".ork";
        ASSERT_TRUE(dir.exists(module));
        const auto bytes = dir.read(module);
        ASSERT_GE(bytes.size(), 44u);
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "ORKA");
        // The music ends with the end-of-track event.
        EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 4, bytes.end()),
                  (std::vector<uint8_t>{0x00, 0xFF, 0x2F, 0x00}));
        EXPECT_FALSE(dir.exists("%%ORK%%"));
    }
}

TEST(Examples, NoDiagnosticAtLevelsOneAndTwo) {
    TempDir dir(false);
    copy_examples(dir);
    for (const auto& name : example_scores()) {
        for (const char* level : {"/M1", "/M2"}) {
            SCOPED_TRACE(name + " " + level);
            const RunResult r = run_melodine({stem(name), level}, dir.path());
            EXPECT_EQ(r.status, 0);
            EXPECT_FALSE(has_diagnostic(r.out)) << r.out;
            ASSERT_GE(r.out.size(), kCompleted.size());
            EXPECT_EQ(r.out.substr(r.out.size() - kCompleted.size()), kCompleted);
        }
    }
}

// The long dance writes more than 65,535 bytes of events, so its music goes
// through the spill file once at least; the file is gone afterwards.
TEST(Examples, TheLongDanceSpills) {
    TempDir dir(false);
    copy_examples(dir);
    const RunResult r = run_melodine({"peddlers", "/M1"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("  [processing music score]\nTemporary file %%ORK%% created\n"), std::string::npos);
    EXPECT_FALSE(dir.exists("%%ORK%%"));
    ASSERT_TRUE(dir.exists("peddlers.ork"));
    EXPECT_GT(dir.read("peddlers.ork").size(), 40u + 65535u);
}

}  // namespace
}  // namespace melodine::testing
