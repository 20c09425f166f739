/*
 * Runs tables of inputs through the functions that turn a command line into file names and
 * options. Each test walks its own table and compares the plain result, so the rows can stand in
 * any order. The rows are the rules: a change in path or switch handling needs a new row here.
 */
#include <gtest/gtest.h>

#include "app/command_line.h"
#include "compiler/file_names.h"
#include "support/test_job.h"

namespace melodine {
namespace {

// The cut is at the first dot after the last separator: "song.a.b" loses ".a.b", while the dots in
// "../tunes" and "dir.d" stay.
TEST(ForceExtension, Cases) {
    const std::pair<std::string, std::string> cases[] = {
        {"song", "song.FTM"},
        {"song.txt", "song.FTM"},
        {"song.a.b", "song.FTM"},
        {"..\\tunes\\song", "..\\tunes\\song.FTM"},
        {"../tunes/song.x", "../tunes/song.FTM"},
        {"dir.d\\song", "dir.d\\song.FTM"},
        {"dir.d/song", "dir.d/song.FTM"},
        {"", ".FTM"},
    };
    for (auto [in, out] : cases) EXPECT_EQ(force_extension(in, ".FTM"), out);
}

TEST(StripDirectory, Cases) {
    const std::pair<std::string, std::string> cases[] = {
        {"C:\\MUSIC\\SONG.FTM", "SONG.FTM"},
        {"A:PIANO.TMB", "PIANO.TMB"},
        {"SONG.FTM", "SONG.FTM"},
        {"tunes/song.ftm", "song.ftm"},
        {"a\\b/c", "c"},
        {"dir/", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(strip_directory(in), out) << in;
}

// Element 0 is passed over as the program name. Only '/' starts a switch, in either letter case,
// and the last other argument is the name. After /M a missing or unreadable number gives 0, not
// the default 1.
TEST(ParseArguments, Cases) {
    struct Case {
        std::vector<const char*> args;
        std::string name;
        bool play;
        int level;
    };
    const Case cases[] = {
        {{"m", "song"}, "song", false, 1},
        {{"m", "a", "b"}, "b", false, 1},
        {{"m", "song", "/p"}, "song", true, 1},
        {{"m", "/PLAY", "x"}, "x", true, 1},
        {{"m", "song", "/M2"}, "song", false, 2},
        {{"m", "song", "/m-1"}, "song", false, -1},
        {{"m", "song", "/M"}, "song", false, 0},
        {{"m", "song", "/Mx"}, "song", false, 0},
        {{"m", "song", "/M 9"}, "song", false, 9},
        {{"m", "song", "/X", "/"}, "song", false, 1},
        {{"m", "-P"}, "-P", false, 1},
        {{"m", "song", "M2"}, "M2", false, 1},
    };
    for (const Case& c : cases) {
        const CommandLine line = parse_arguments(static_cast<int>(c.args.size()), c.args.data());
        EXPECT_EQ(line.score_name, c.name);
        EXPECT_EQ(line.play, c.play);
        EXPECT_EQ(line.message_level, c.level);
    }
}

}  // namespace
}  // namespace melodine
