// `melo bank import` puts the whole set in place or nothing of it, even when
// the disk fills half way, and the bank's names cannot add lines to the
// index or reach a terminal through it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "support/bounded_run.h"
#include "support/op2_fixture.h"
#include "support/temp_dir.h"

namespace melodine::testing {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kImport = {"bank", "import", "TEST.OP2", "set"};

// The import with every file limited to `file_size` bytes: a write past it
// fails (EFBIG), as one on a full disk does. The 52-byte instrument files
// fit; the index of 177 lines does not.
BoundedRun import_limited(const TempDir& dir, long long file_size) {
    RunLimits limits;
    limits.file_size = file_size;
    return run_bounded(binary_path("src/melo/melo"), kImport, dir.path(), limits);
}

// Every file under the directory but the bank, with its bytes, hidden
// ones included.
std::vector<std::pair<std::string, std::vector<uint8_t>>> snapshot(const TempDir& dir) {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
        const std::string name = fs::relative(e.path(), dir.path()).string();
        if (name == "TEST.OP2") continue;
        files.emplace_back(name, e.is_regular_file() ? dir.read(name) : std::vector<uint8_t>{});
    }
    std::sort(files.begin(), files.end());
    return files;
}

TEST(BankImportAllOrNothing, AFullDiskLeavesNoDirectory) {
    TempDir dir(false);
    dir.write("TEST.OP2", as_text(op2_fixture_bank()));
    const BoundedRun run = import_limited(dir, 4096);
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.result.status, 1);
    EXPECT_EQ(run.result.err, "melo bank import: set/INDEX.TXT: cannot write: File too large\n");
    EXPECT_EQ(run.result.out, "");
    // Neither the directory nor its private twin is left.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"TEST.OP2"});
}

TEST(BankImportAllOrNothing, AFullDiskKeepsTheEarlierImport) {
    TempDir dir(false);
    dir.write("TEST.OP2", as_text(op2_fixture_bank()));
    ASSERT_EQ(import_limited(dir, -1).result.status, 0);
    dir.write("set/MINE.TMB", "the user's own");
    const auto before = snapshot(dir);
    auto changed = op2_fixture_bank();
    changed[op2_instrument_at(0) + 4] = 0x22;
    dir.write("TEST.OP2", as_text(changed));

    const BoundedRun run = import_limited(dir, 4096);
    ASSERT_FALSE(run.timed_out);
    EXPECT_EQ(run.result.status, 1);
    EXPECT_EQ(run.result.err, "melo bank import: set/INDEX.TXT: cannot write: File too large\n");
    // Every file of the set, and the user's, is byte for byte as before,
    // and nothing was added.
    const auto after = snapshot(dir);
    EXPECT_EQ(after, before);
}

// Interrupted at any moment, the import leaves the whole set or nothing,
// and no private folder.
TEST(BankImportAllOrNothing, ACtrlCLeavesTheWholeSetOrNothing) {
    for (const int delay_us : {0, 500, 2000, 5000, 10000, 20000}) {
        SCOPED_TRACE(delay_us);
        TempDir dir(false);
        dir.write("TEST.OP2", as_text(op2_fixture_bank()));
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 1);
            ::dup2(null, 2);
            exec_in(dir.path(), binary_path("src/melo/melo"), kImport, {});
        }
        ::usleep(static_cast<useconds_t>(delay_us));
        ::kill(pid, SIGINT);
        int status = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (::waitpid(pid, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < end)
            ::usleep(1000);
        if (!WIFEXITED(status) && !WIFSIGNALED(status)) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            FAIL() << "the import did not end";
        }
        const auto entries = dir.entries();
        if (dir.exists("set")) {
            EXPECT_EQ(entries, (std::vector<std::string>{"TEST.OP2", "set"}));
            EXPECT_EQ(std::distance(fs::directory_iterator(dir.file("set")), fs::directory_iterator()), 176);
        } else {
            EXPECT_EQ(entries, std::vector<std::string>{"TEST.OP2"});
        }
    }
}

TEST(BankImportIndex, EscapesNamesAsTheModuleToolsEscapeTitles) {
    TempDir dir(false);
    auto bank = op2_fixture_bank();
    // "A", a newline and a row of its own, ESC [2J (clear the screen), BEL, a backslash.
    const std::string name = "A\nGM002.TMB 2 - 0 X\x1b[2J\x07\\";
    std::fill_n(bank.begin() + static_cast<long>(op2_name_at(0)), 32, 0);
    std::copy(name.begin(), name.end(), bank.begin() + static_cast<long>(op2_name_at(0)));
    dir.write("TEST.OP2", as_text(bank));
    const BoundedRun run = import_limited(dir, -1);
    ASSERT_EQ(run.result.status, 0) << run.result.err;
    const std::string index = as_text(dir.read("set/INDEX.TXT"));
    EXPECT_NE(index.find("\nGM001.TMB     1     -     -12  A\\x0AGM002.TMB 2 - 0 X\\x1B[2J\\x07\\\\\n"),
              std::string::npos)
        << index;
    EXPECT_EQ(std::count(index.begin(), index.end(), '\n'), 2 + 175);
    EXPECT_EQ(index.find('\x1b'), std::string::npos);
    EXPECT_EQ(index.find('\x07'), std::string::npos);
}

}  // namespace
}  // namespace melodine::testing
