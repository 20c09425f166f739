// scripts/wad-extract.sh on a WAD file made by hand: the lumps whose names
// match, each in a file of its own; damaged files refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace melodine::testing {
namespace {

// Builds a 68-byte WAD in memory, writes it to a fresh temporary directory and runs the script on
// it through bash, then checks exit status, messages and files written. Numbers go in through u32,
// low byte first, so 20 becomes the bytes 20, 0, 0, 0. The good file serves the first two tests,
// and the last one cuts or patches it by byte position, so a change to its layout moves those
// positions too.
std::string u32(uint32_t v) {
    return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
            static_cast<char>((v >> 16) & 0xFF), static_cast<char>(v >> 24)};
}

// "PWAD", 3 lumps at 12: "abc" (D_ONE), "" (MARKER), "defgh" (D_TWO); the
// directory after them at 20. The last name fills its 8 bytes.
std::string hand_made_wad() {
    std::string wad = "PWAD" + u32(3) + u32(20) + "abcdefgh";
    // The explicit length 8 keeps the padding zeros; without it the string would stop at the first
    // one and every later directory entry would shift.
    wad += u32(12) + u32(3) + std::string("D_ONE\0\0\0", 8);
    // An empty lump takes no room, so it shares offset 15 (12 + 3) with the lump after it.
    wad += u32(15) + u32(0) + std::string("MARKER\0\0", 8);
    wad += u32(15) + u32(5) + "D_TWOTWO";
    return wad;
}

RunResult extract(const TempDir& dir, const std::vector<std::string>& args) {
    std::vector<std::string> all = {std::string(MELODINE_SOURCE_DIR) + "/scripts/wad-extract.sh"};
    all.insert(all.end(), args.begin(), args.end());
    return run_binary("/bin/bash", all, dir.path());
}

TEST(WadExtract, WritesTheMatchingLumps) {
    TempDir dir(false);
    dir.write("T.WAD", hand_made_wad());
    RunResult r = extract(dir, {"T.WAD", "D_*", "out"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(dir.read("out/D_ONE.lmp"), (std::vector<uint8_t>{'a', 'b', 'c'}));
    EXPECT_EQ(dir.read("out/D_TWOTWO.lmp"), (std::vector<uint8_t>{'d', 'e', 'f', 'g', 'h'}));
    // This has to come before the later run that asks for MARKER and creates the file.
    EXPECT_FALSE(dir.exists("out/MARKER.lmp"));

    // Again: the same bytes are already there.
    r = extract(dir, {"T.WAD", "D_ONE", "out"});
    EXPECT_EQ(r.status, 0) << r.err;
    // An empty lump gives an empty file.
    r = extract(dir, {"T.WAD", "MARKER", "out"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(dir.exists("out/MARKER.lmp"));
    EXPECT_TRUE(dir.read("out/MARKER.lmp").empty());
}

TEST(WadExtract, LeavesADifferentFileOfTheSameNameAlone) {
    TempDir dir(false);
    dir.write("T.WAD", hand_made_wad());
    // The script has not run yet here, so the directory for the older file is made by hand.
    std::filesystem::create_directory(dir.file("out"));
    dir.write("out/D_ONE.lmp", "mine");
    const RunResult r = extract(dir, {"T.WAD", "D_ONE", "out"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("out/D_ONE.lmp is already there with other bytes; not replaced"), std::string::npos)
        << r.err;
    const auto kept = dir.read("out/D_ONE.lmp");
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "mine");
}

TEST(WadExtract, RefusesDamagedFilesAndWrongCommandLines) {
    struct Case {
        const char* what;
        std::string wad;
        std::string glob;
        std::string message;
    };
    const std::string wad = hand_made_wad();
    // The good file has a directory of 3 entries of 16 bytes from 20 to 68, so a cut at 50 falls
    // inside the third. The patched entry replaces bytes 20 to 27: offset 12 and size 99 end at
    // 111, past 68.
    const std::vector<Case> cases = {
        {"short", "PWAD", "D_*", "T.WAD: too short for a WAD header"},
        {"wrong id", "XWAD" + wad.substr(4), "D_*", "T.WAD: not a WAD file (no IWAD or PWAD id)"},
        {"directory beyond the end", wad.substr(0, 50), "D_*",
         "T.WAD: the directory lies beyond the end of the file"},
        {"lump beyond the end", wad.substr(0, 20) + u32(12) + u32(99) + wad.substr(28), "D_ONE",
         "T.WAD: lump D_ONE lies beyond the end of the file"},
        {"no match", wad, "D_*X", "T.WAD: no lump matches 'D_*X'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir(false);
        dir.write("T.WAD", c.wad);
        const RunResult r = extract(dir, {"T.WAD", c.glob, "out"});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    TempDir dir(false);
    // This directory holds no T.WAD, so status 2 instead of 1 shows that the arguments are counted
    // before the file is opened.
    EXPECT_EQ(extract(dir, {"T.WAD", "D_*"}).status, 2);
    EXPECT_EQ(extract(dir, {"--help"}).status, 0);
    EXPECT_EQ(extract(dir, {"NONE.WAD", "D_*", "out"}).status, 1);
}

}  // namespace
}  // namespace melodine::testing
