// The language server fuzz target's seeds, replayed through its harness on
// every test run: each session must end at the end of its input with 0 or
// 1 (the harness aborts on anything else; the sanitizer build catches
// memory faults).
#include <gtest/gtest.h>

#include <filesystem>

#include "../fuzz/lsp_harness.h"
#include "support/file_text.h"

namespace melodine::testing {
namespace {

TEST(LspFuzzSeeds, EverySessionEndsWithItsInput) {
    const std::filesystem::path seeds = std::filesystem::path(MELODINE_SOURCE_DIR) / "fuzz/corpus/lsp";
    std::size_t replayed = 0;
    for (const auto& e : std::filesystem::directory_iterator(seeds)) {
        SCOPED_TRACE(e.path().filename().string());
        const std::string bytes = file_text(e.path());
        const int status =
            fuzzing::serve_messages(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        EXPECT_TRUE(status == 0 || status == 1) << status;
        ++replayed;
    }
    EXPECT_GT(replayed, 0u) << "no seeds in " << seeds;
}

}  // namespace
}  // namespace melodine::testing
