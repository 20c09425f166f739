// Pieces of hours and days: a note held across many lines, at the fastest
// tick rate, keeps its exact length in ticks where the product of time
// and tick rate passes 32 bits; a pause longer than the largest delta a
// module holds is an error, and no module is left.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/module_reader.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace melodine::testing {
namespace {

const std::string kBanner = "MELODINE 1.0 - FM music score compiler\n";

// Degree 1 held for `quarters` quarters (the note, then dashes, 100 to a
// line), then degree 2 for an eighth.
std::string held_note(int tempo, int quarters) {
    std::string score = ".TICK 128\n.TEMPO " + std::to_string(tempo) + "\nM1|1-\n";
    int dashes = quarters - 2;
    for (; dashes >= 100; dashes -= 100) score += "M1|" + std::string(100, '-') + "\n";
    return score + "M1|" + std::string(static_cast<std::size_t>(dashes), '-') + "2/\n";
}

// The deltas of the module's events, the end of track included.
std::vector<uint32_t> deltas_of(const std::string& path) {
    fm::OrkModule module;
    std::string error;
    EXPECT_TRUE(fm::load_module(path, module, error)) << error;
    std::vector<uint32_t> deltas;
    fm::EventReader reader(module.music.data(), module.music.size());
    fm::Event e;
    while (reader.next(e) == fm::EventReader::Result::event) deltas.push_back(e.delta);
    EXPECT_TRUE(reader.error().empty()) << reader.error();
    return deltas;
}

TEST(LongPauses, HeldNotesKeepTheirTicksOrFailAtTheLimit) {
    struct Case {
        const char* what;
        int tempo;
        int quarters;
        std::vector<uint32_t> deltas;  // empty: an error, and no module
        std::string out;
    };
    // Ticks of a quarter: 480 units x 128 / (tempo x 8).
    const Case cases[] = {
        // 32 ticks a quarter; 70,002 quarters are 33,600,960 units, whose
        // product with 128 passes 2^32: 2,240,064 ticks, then 16.
        {"past 2^32", 240, 70002, {0, 2240064, 0, 16, 0}, kBanner + "  [job completed]\n"},
        // 170 2/3 ticks a quarter: 1,572,863 quarters are 268,435,285 1/3
        // ticks, the last whole quarter below 2^28; the eighth ends at
        // 268,435,370 2/3.
        {"below 2^28 ticks", 45, 1572863, {0, 268435285, 0, 85, 0}, kBanner + "  [job completed]\n"},
        // One quarter more is 2^28 ticks, one more than a delta holds. The
        // note-off at the last line's note says so.
        {"at 2^28 ticks",
         45,
         1572864,
         {},
         kBanner + "SONG.FTM(15732): error 6104: memory allocation failed (bar 1).\n  [job completed]\n"},
    };
    for (const Case& c : cases) {
        TempDir dir(false);
        dir.write("song.ftm", held_note(c.tempo, c.quarters));
        const RunResult r = run_melodine({"song", "/M0"}, dir.path());
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.status, c.deltas.empty() ? 1 : 0) << c.what;
        if (c.deltas.empty())
            EXPECT_FALSE(dir.exists("song.ork")) << c.what;
        else
            EXPECT_EQ(deltas_of(dir.file("song.ork")), c.deltas) << c.what;
    }
}

}  // namespace
}  // namespace melodine::testing
