// melo import refuses a song longer than its bound before any work: a few
// bytes of MIDI can say a song lasts for days. The bound is stated and
// --max-quarters raises it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "midi_builder.h"
#include "support/bounded_run.h"
#include "support/temp_dir.h"

namespace midi_import::testing {
namespace {

using melodine::testing::binary_path;
using melodine::testing::BoundedRun;
using melodine::testing::run_bounded;
using melodine::testing::TempDir;

constexpr uint32_t kQuarter = 480;  // units

// Two quarter notes, the second ending at `quarters` quarter notes.
std::string song_of(uint32_t quarters) {
    Song song;
    song.division = 96;
    song.notes = {{0, kQuarter, 60}, {(quarters - 1) * kQuarter, kQuarter, 62}};
    const std::vector<uint8_t> bytes = make_midi(song);
    return {bytes.begin(), bytes.end()};
}

BoundedRun import(const TempDir& dir, const std::vector<std::string>& args) {
    return run_bounded(binary_path("src/melo/melo"), args, dir.path());
}

TEST(ImportLength, UpToTheBoundIsImported) {
    TempDir dir(false);
    dir.write("long.mid", song_of(50000));
    const BoundedRun run = import(dir, {"import", "long.mid"});
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.result.status, 0) << run.result.err;
    EXPECT_TRUE(dir.exists("long.ftm"));
}

TEST(ImportLength, BeyondTheBoundIsRefusedUnlessRaised) {
    TempDir dir(false);
    dir.write("long.mid", song_of(50001));
    BoundedRun run = import(dir, {"import", "long.mid"});
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.result.status, 1);
    EXPECT_EQ(run.result.err,
              "melo import: long.mid: the song is 50001 quarter notes long, more than the 50000 an import "
              "takes (--max-quarters raises it)\n");
    EXPECT_FALSE(dir.exists("long.ftm"));

    run = import(dir, {"import", "long.mid", "--max-quarters", "50001"});
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.result.status, 0) << run.result.err;
    EXPECT_TRUE(dir.exists("long.ftm"));

    for (const std::string bad : {"0", "-5", "many", ""}) {
        run = import(dir, {"import", "long.mid", "-o", "x.ftm", "--max-quarters", bad});
        EXPECT_EQ(run.result.status, 2) << bad;
        EXPECT_EQ(run.result.err.rfind("melo import: --max-quarters takes a whole number from 1\n", 0), 0u)
            << run.result.err;
    }
}

// 40 bytes of track: a note, then 15 empty texts each 0x0FFFFFFF ticks
// after the last (a day at any tempo), the largest delta a file can hold.
TEST(ImportLength, AFewBytesSayingDaysAreRefusedAtOnce) {
    std::vector<uint8_t> body = {0x00, 0x90, 60, 100, 0x00, 0x80, 60, 0};
    for (int i = 0; i < 15; ++i) body.insert(body.end(), {0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0x01, 0x00});
    body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
    std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k'};
    put_be(file, static_cast<uint32_t>(body.size()), 4);
    file.insert(file.end(), body.begin(), body.end());
    TempDir dir(false);
    dir.write("days.mid", std::string(file.begin(), file.end()));
    const BoundedRun run = import(dir, {"import", "days.mid"});
    ASSERT_FALSE(run.timed_out) << "the import worked on the silence";
    EXPECT_EQ(run.result.status, 1);
    // 15 x 268435455 = 4026531825 ticks, 41943039.8 quarters at 96 a quarter.
    EXPECT_EQ(run.result.err,
              "melo import: days.mid: the song is 41943040 quarter notes long, more than the 50000 an "
              "import takes (--max-quarters raises it)\n");
    EXPECT_FALSE(dir.exists("days.ftm"));
}

}  // namespace
}  // namespace midi_import::testing
