// File services: handles, the error word, full media and the reporting
// write and create.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>

#include "support/temp_dir.h"
#include "support/test_job.h"
#include "compiler/emit/checked_io.h"
#include "platform/host_paths.h"

namespace melodine::testing {
namespace {

TEST(Files, ErrorWordIsClearedBySuccess) {
    TempDir dir;
    FileService files;
    EXPECT_EQ(files.file_open_read("missing"), 0);
    EXPECT_NE(files.last_os_error, 0);
    dir.write("there", "abc");
    const FileHandle h = files.file_open_read("there");
    EXPECT_NE(h, 0);
    EXPECT_EQ(files.last_os_error, 0);
    char buffer[8];
    EXPECT_EQ(files.file_read(h, 8, buffer), 3u);
    EXPECT_EQ(files.file_read(h, 8, buffer), 0u);  // the end: no error
    EXPECT_EQ(files.last_os_error, 0);
    EXPECT_EQ(files.file_seek(h, 0, 2), 3u);
    files.file_close(h);
    EXPECT_EQ(files.file_delete("there"), 1);
    EXPECT_EQ(files.file_delete("there"), 0);
}

TEST(Files, HandlesAreNeverZeroEvenWithStandardInputClosed) {
    TempDir dir;
    dir.write("f", "x");
    const int saved = ::dup(0);
    ::close(0);
    FileService files;
    const FileHandle h = files.file_open_read("f");
    EXPECT_NE(h, 0);
    files.file_close(h);
    ::dup2(saved, 0);
    ::close(saved);
}

TEST(Files, OpeningIgnoresLetterCaseAndBackslashes) {
    TempDir dir;
    std::filesystem::create_directories(dir.file("Sub/Deep"));
    dir.write("Sub/Deep/Piano.tmb", "x");
    dir.write("Sub/Deep/PIANO.TMB", "y");
    FileService files;
    EXPECT_EQ(resolve_existing_path("SUB\\DEEP\\PIANO.TMB"), "Sub/Deep/PIANO.TMB");
    EXPECT_EQ(resolve_existing_path("sub/deep/piano.TMB"), "Sub/Deep/PIANO.TMB");  // byte order: 'I' < 'i'
    EXPECT_EQ(resolve_existing_path("sub/deep/Piano.tmb"), "Sub/Deep/Piano.tmb");  // exact spelling first
    EXPECT_NE(files.file_open_read("SUB\\deep\\piano.tmb"), 0);
}

// Links back to their own directory in both cases make every spelling of
// a path lead to the same places: each directory is listed at most once
// for each component, so a path of 30 of them that names nothing costs 31
// listings, not 2^30. SUB, first in byte order, lacks what Sub holds.
TEST(Files, CaseFoldedLookupListsEachDirectoryOncePerComponent) {
    TempDir dir;
    std::filesystem::create_directories(dir.file("Sub/Deep"));
    std::filesystem::create_directories(dir.file("SUB"));
    dir.write("Sub/Deep/PIANO.TMB", "x");
    dir.write("SUB/other", "y");
    std::filesystem::create_directory_symlink(".", dir.file("a"));
    std::filesystem::create_directory_symlink(".", dir.file("A"));
    std::string loop;
    for (int i = 0; i < 30; ++i) loop += "a/";
    struct Case {
        std::string name, found;
        uint64_t listings;
    };
    const Case cases[] = {
        {"Sub/Deep/PIANO.TMB", "Sub/Deep/PIANO.TMB", 0},              // exact: no listing
        {"sub/other", "SUB/other", 1},                                // the root's
        {"sub/deep/piano.tmb", "Sub/Deep/PIANO.TMB", 4},              // the root, SUB, Sub, Deep
        {"a/A/a/sub/DEEP/PIANO.TMB", "a/A/a/Sub/Deep/PIANO.TMB", 3},  // the root, SUB, Sub
        {"sub/deep/missing.tmb", "sub/deep/missing.tmb", 4},          // unresolved: kept as written
        {loop + "missing", loop + "missing", 31},
    };
    for (const Case& c : cases) {
        const uint64_t before = directory_listings();
        EXPECT_EQ(resolve_existing_path(c.name), c.found) << c.name;
        EXPECT_EQ(directory_listings() - before, c.listings) << c.name;
    }
}

TEST(Files, ModuleLiesBesideTheScoreWithItsSpelling) {
    const std::pair<std::string, std::string> cases[] = {
        {"song.ftm", "song.ork"}, {"SONG.FTM", "SONG.ORK"},
        {"Song.Ftm", "Song.ORK"}, {"dir.x/Tune.ftm", "dir.x/Tune.ork"},
        {"a/b", "a/b.ORK"},
    };
    for (const auto& [score, module] : cases) EXPECT_EQ(module_path_for(score), module);
}

TEST(CheckedIo, FullMediumIsDiskFullAndZeroCountSucceeds) {
    TestJob t;
    t.job.report.file_name = "SONG.FTM";
    const int fd = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(fd, 0);
    const FileHandle h = fd + 1;
    EXPECT_EQ(write_checked(*t.files, t.job.report, h, 0, "", "SONG.ORK"), 1);
    EXPECT_EQ(t.job.report.error_flag, 0);
    EXPECT_EQ(write_checked(*t.files, t.job.report, h, 3, "abc", "SONG.ORK"), 0);
    EXPECT_EQ(write_checked(*t.files, t.job.report, h, 3, "abc", "%%ORK%%"), 0);
    ::close(fd);
    EXPECT_EQ(t.output(),
              "SONG.FTM: error 6118: SONG.ORK : disk full while writing.\n"
              "SONG.FTM: error 6118: %%ORK%% : disk full while writing.\n");
}

TEST(CheckedIo, WriteErrorAndFailedCreate) {
    TempDir dir;
    TestJob t;
    t.job.report.file_name = "SONG.FTM";
    EXPECT_EQ(write_checked(*t.files, t.job.report, 999, 1, "a", "SONG.ORK"),
              0);  // a handle that is not open
    std::filesystem::create_directories(dir.file("SONG.ORK"));
    EXPECT_EQ(create_checked(*t.files, t.job.report, "SONG.ORK"), 0);
    EXPECT_EQ(t.output(),
              "SONG.FTM: error 6102: SONG.ORK : write file failed.\n"
              "SONG.FTM: error 6103: SONG.ORK : create file failed.\n");
}

TEST(Files, PrivateFileLeavesNothingBehind) {
    TempDir dir;
    FileService files;
    const FileHandle h = files.file_create_private();
    ASSERT_NE(h, 0);
    EXPECT_EQ(files.file_write(h, 5, "hello"), 5u);
    const FileHandle r = files.file_reopen_read(h);
    char buffer[8] = {};
    EXPECT_EQ(files.file_read(r, 8, buffer), 5u);
    EXPECT_STREQ(buffer, "hello");
    EXPECT_TRUE(dir.entries().empty());
    files.file_close(r);
    files.file_close(h);
}

TEST(Files, PrivateFileNamedBesideATargetOnlyWhenComplete) {
    TempDir dir;
    FileService files;
    const FileHandle h = files.file_create_private();
    ASSERT_NE(h, 0);
    EXPECT_EQ(files.file_write(h, 11, "hello world"), 11u);
    std::string temp = "left over";
    const FileHandle w = files.file_link_beside(h, "SONG.ORK", temp);
    ASSERT_NE(w, 0);
    // No name yet, whatever happens now; the new handle writes from the start.
    EXPECT_TRUE(temp.empty());
    EXPECT_TRUE(dir.entries().empty());
    EXPECT_EQ(files.file_write(w, 5, "HELLO"), 5u);
    ASSERT_EQ(files.file_name_unnamed(w, "SONG.ORK", temp), 1);
    ASSERT_EQ(dir.entries().size(), 1u);
    EXPECT_EQ(dir.entries()[0].rfind(".orkout-", 0), 0u);
    files.file_close(w);
    files.file_close(h);
    ASSERT_EQ(files.file_rename(temp, "SONG.ORK"), 1);
    const auto content = dir.read("SONG.ORK");
    EXPECT_EQ(std::string(content.begin(), content.end()), "HELLO world");

    // Nowhere to put the name: no handle, and the reason.
    const FileHandle again = files.file_create_private();
    EXPECT_EQ(files.file_link_beside(again, "NO/SUCH/SONG.ORK", temp), 0);
    EXPECT_NE(files.last_os_error, 0);
    files.file_close(again);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"SONG.ORK"}));
}

TEST(Files, ANewFileBesideATargetIsUnnamedUntilNamed) {
    TempDir dir;
    FileService files;
    std::string temp = "left over";
    const FileHandle h = files.file_create_beside("SONG.ORK", temp);
    ASSERT_NE(h, 0);
    EXPECT_TRUE(temp.empty());
    EXPECT_EQ(files.file_write(h, 3, "NEW"), 3u);
    EXPECT_TRUE(dir.entries().empty());
    files.file_close(h);  // never named: gone
    EXPECT_TRUE(dir.entries().empty());
}

TEST(Memory, LimitInUnits) {
    MemoryService memory;
    memory.limit_units = 5000;
    MemBlock a = memory.mem_alloc_units(4096);
    EXPECT_TRUE(a);
    EXPECT_FALSE(memory.mem_alloc_units(1024));
    memory.mem_free_units(a);
    EXPECT_TRUE(memory.mem_alloc_units(1024));
}

TEST(Memory, ManySmallBlocksStaySeparateZeroedAndCounted) {
    // 1,200 line-store blocks: 19 MB, well past the point where blocks are
    // carved from large regions; then all freed and taken again. Told to
    // expect a large total, the service carves them from the first.
    for (const uint64_t expected : {uint64_t{0}, uint64_t{1} << 20}) {
        MemoryService memory;
        memory.expect_small_blocks(expected);
        for (int round = 0; round < 2; ++round) {
            std::vector<MemBlock> blocks;
            for (int i = 0; i < 1200; ++i) {
                MemBlock b = memory.mem_alloc_units(1024);
                ASSERT_TRUE(b);
                ASSERT_EQ(b.size(), 16384u);
                for (std::size_t k = 0; k < b.size() + MemoryService::kSlack; ++k)
                    ASSERT_EQ(b.data()[k], 0) << i;
                std::memset(b.data(), i % 251 + 1, b.size() + MemoryService::kSlack);
                blocks.push_back(std::move(b));
            }
            EXPECT_EQ(memory.used_units, 1200u * 1024);
            for (std::size_t i = 0; i < blocks.size(); ++i) {  // no block was written over by another
                const MemBlock& b = blocks[i];
                const auto fill = static_cast<uint8_t>(i % 251 + 1);
                EXPECT_EQ(b.data()[0], fill);
                EXPECT_EQ(b.data()[b.size() + MemoryService::kSlack - 1], fill);
            }
            blocks.erase(blocks.begin(), blocks.begin() + 600);  // the first half, then the rest
            EXPECT_EQ(memory.used_units, 600u * 1024);
            blocks.clear();
            EXPECT_EQ(memory.used_units, 0u);
        }
    }
}

}  // namespace
}  // namespace melodine::testing
