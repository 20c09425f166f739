// An older module of the same name: it stays as it was after any error,
// also one that comes after the new module is in place (a failed /P), and
// a module that replaces it keeps its permission bits.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace melodine::testing {
namespace {

// Plants a module containing "OLD" beside a valid score, runs the program and looks at what is
// left under that name. The first test makes playing fail, so the old content must come back; the
// second lets the compile succeed, so the content must change while the mode stays.
const std::string kScore = "M1|1 2 3 4|\n";

std::string text_of(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

TEST(OlderModule, StaysWhenPlayingFailsAfterTheNewOneWasInPlace) {
    struct Case {
        const char* name;
        Environment env;
        // Whether a module is there before the run. Without one, the failed run must leave only
        // the score.
        bool older;
    };
    const Case cases[] = {
        {"no driver", {{"ORKPLAY", "none"}}, true},
        {"a file that cannot be made", {{"ORKPLAY", "/no/such/dir/song.wav"}}, true},
        {"no older module", {{"ORKPLAY", "none"}}, false},
    };
    for (const Case& c : cases) {
        TempDir dir(false);
        dir.write("song.ftm", kScore);
        if (c.older) dir.write("song.ork", "OLD");
        const RunResult run = run_melodine({"song", "/P"}, dir.path(), c.env);
        EXPECT_EQ(run.status, 1) << c.name;
        EXPECT_NE(run.out.find("SONG.FTM: error 6119: ORKPLAY not installed.\n"), std::string::npos)
            << c.name;
        // The message speaks of the new module. It is the same whether or not an older one is put
        // back in its place.
        EXPECT_NE(run.out.find("Error found! SONG.ORK deleted\n"), std::string::npos) << c.name;
        if (c.older) {
            EXPECT_EQ(dir.entries(), (std::vector<std::string>{"song.ftm", "song.ork"})) << c.name;
            EXPECT_EQ(text_of(dir.read("song.ork")), "OLD") << c.name;
        } else {
            EXPECT_EQ(dir.entries(), (std::vector<std::string>{"song.ftm"})) << c.name;
        }
    }
}

TEST(OlderModule, ItsPermissionBitsPassToTheNewOne) {
    // 0444 allows no writing, yet the module must still be replaced. None of the three modes is
    // 0644, the usual mode of a new file, so a module that merely got the default would be
    // noticed.
    for (const mode_t mode : {mode_t{0444}, mode_t{0600}, mode_t{0640}}) {
        TempDir dir(false);
        dir.write("song.ftm", kScore);
        dir.write("song.ork", "OLD");
        ASSERT_EQ(::chmod(dir.file("song.ork").c_str(), mode), 0);
        const RunResult run = run_melodine({"song", "/M0"}, dir.path());
        EXPECT_EQ(run.status, 0) << run.out;
        struct stat st {};
        ASSERT_EQ(::stat(dir.file("song.ork").c_str(), &st), 0);
        // The mask drops the file type and keeps the permission, set-id and sticky bits.
        EXPECT_EQ(st.st_mode & 07777, mode);
        EXPECT_NE(text_of(dir.read("song.ork")), "OLD");
        EXPECT_EQ(dir.entries(), (std::vector<std::string>{"song.ftm", "song.ork"}));
    }
}

}  // namespace
}  // namespace melodine::testing
