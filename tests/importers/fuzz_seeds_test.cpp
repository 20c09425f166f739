// The import fuzz target's seeds, replayed through its harness on every
// test run; the hand-made seeds are all readable songs.
#include <gtest/gtest.h>

#include <filesystem>

#include "../fuzz/import_harness.h"
#include "support/file_text.h"

namespace melodine::testing {
namespace {

TEST(ImportFuzzSeeds, EverySeedIsImported) {
    const std::filesystem::path seeds = std::filesystem::path(MELODINE_SOURCE_DIR) / "fuzz/corpus/import";
    std::size_t replayed = 0;
    for (const auto& e : std::filesystem::directory_iterator(seeds)) {
        SCOPED_TRACE(e.path().filename().string());
        const std::string bytes = file_text(e.path());
        EXPECT_TRUE(fuzzing::import_one(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
        ++replayed;
    }
    EXPECT_GT(replayed, 0u) << "no seeds in " << seeds;
}

}  // namespace
}  // namespace melodine::testing
