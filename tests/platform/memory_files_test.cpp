// The in-memory files with their private files on the disk: the spill file
// written past its start, read back through a second handle, named as the
// module and handed on; where the disk refuses a private file, or fills
// up, or fails, one in memory.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <numeric>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/memory_files.h"
#include "support/faulty_files.h"
#include "support/temp_dir.h"

namespace melodine::testing {
namespace {

std::vector<uint8_t> counting(std::size_t n) {
    std::vector<uint8_t> v(n);
    std::iota(v.begin(), v.end(), uint8_t{3});
    return v;
}

// As the compiler writes a spilled module: music after room for the
// header, the header through a second handle once the file has a name.
// `take`, when given, is offered the module's file whole first: taken, no
// bytes are handed on.
std::vector<uint8_t> spill_and_hand_on(MemoryFiles& files, const std::function<bool(FileHandle)>& take = {}) {
    const std::vector<uint8_t> music = counting(FileBytes::kPiece + 1000);
    const FileHandle spill = files.file_create_private();
    EXPECT_NE(spill, 0);
    EXPECT_EQ(files.file_seek(spill, 40, 0), 40u);
    EXPECT_EQ(files.file_write(spill, static_cast<uint32_t>(music.size()), music.data()), music.size());
    EXPECT_EQ(files.file_size(spill), music.size() + 40);
    const FileHandle reader = files.file_reopen_read(spill);
    std::vector<uint8_t> back(music.size());
    EXPECT_EQ(files.file_seek(reader, 40, 0), 40u);
    EXPECT_EQ(files.file_read(reader, static_cast<uint32_t>(back.size()), back.data()), back.size());
    EXPECT_EQ(back, music);
    files.file_close(reader);
    std::string temp;
    const FileHandle module = files.file_link_beside(spill, "SONG.ORK", temp);
    EXPECT_NE(module, 0);
    const std::vector<uint8_t> header(40, 0xEE);
    EXPECT_EQ(files.file_write(module, 40, header.data()), 40u);
    files.file_close(module);
    files.file_close(spill);
    EXPECT_EQ(files.file_rename(temp, "SONG.ORK"), 1);
    if (take && files.hand_over_file("SONG.ORK", take)) {
        EXPECT_FALSE(files.bytes("SONG.ORK"));
        return {};
    }
    std::vector<uint8_t> handed;
    EXPECT_TRUE(files.hand_over("SONG.ORK", [&](std::span<const uint8_t> piece) {
        handed.insert(handed.end(), piece.begin(), piece.end());
    }));
    std::vector<uint8_t> want = header;
    want.insert(want.end(), music.begin(), music.end());
    EXPECT_EQ(handed, want);
    return handed;
}

TEST(MemoryFiles, PrivateFilesOnTheDiskOrInMemory) {
    FaultyFiles disk;
    MemoryFiles on_disk;
    on_disk.keep_private_files_on(disk);
    const std::vector<uint8_t> a = spill_and_hand_on(on_disk);
    FaultyFiles refusing;
    refusing.fail_private = true;
    MemoryFiles in_memory;
    in_memory.keep_private_files_on(refusing);
    EXPECT_EQ(spill_and_hand_on(in_memory), a);
}

// A spill file made unnamed in a given directory, named as the module:
// offered whole, its descriptor holding the module and no name; refused, its
// bytes are handed on as ever. One in the current directory is not offered.
TEST(MemoryFiles, TheSpillFileBecomingTheModuleIsOfferedWhole) {
    TempDir dir(false);
    FileService disk;
    MemoryFiles refused;
    refused.keep_private_files_on(disk, dir.path());
    int offers = 0;
    const std::vector<uint8_t> module = spill_and_hand_on(refused, [&](FileHandle) { return ++offers == 0; });
    EXPECT_EQ(offers, 1);
    MemoryFiles taken;
    taken.keep_private_files_on(disk, dir.path());
    FileHandle got = 0;
    EXPECT_TRUE(spill_and_hand_on(taken, [&](FileHandle h) { return (got = h) != 0; }).empty());
    ASSERT_NE(got, 0);
    const int fd = FileService::descriptor_of(got);
    struct stat st {};
    ASSERT_EQ(::fstat(fd, &st), 0);
    EXPECT_EQ(st.st_nlink, 0u);
    std::vector<uint8_t> back(module.size() + 1);
    EXPECT_EQ(::pread(fd, back.data(), back.size(), 0), static_cast<ssize_t>(module.size()));
    back.resize(module.size());
    EXPECT_EQ(back, module);
    ::close(fd);
    MemoryFiles current;
    current.keep_private_files_on(disk);
    offers = 0;
    EXPECT_EQ(spill_and_hand_on(current, [&](FileHandle) { return ++offers != 0; }), module);
    EXPECT_EQ(offers, 0);
    EXPECT_TRUE(dir.entries().empty());
}

// A disk that fills up or fails part way: the file goes on in memory with
// what it held, and the write is whole.
TEST(MemoryFiles, AFullOrFailingDiskLeavesTheFileInMemory) {
    const std::vector<uint8_t> first = counting(1000), second(3000, 0x5A);
    for (const FaultyFiles::Fault fault : {FaultyFiles::Fault::full, FaultyFiles::Fault::error}) {
        FaultyFiles disk;
        MemoryFiles files;
        files.keep_private_files_on(disk);
        const FileHandle f = files.file_create_private();
        ASSERT_EQ(files.file_write(f, 1000, first.data()), 1000u);
        disk.spill_write = fault;
        EXPECT_EQ(files.file_write(f, 3000, second.data()), 3000u);
        EXPECT_EQ(files.last_os_error, 0);
        disk.spill_write = FaultyFiles::Fault::none;
        EXPECT_EQ(files.file_write(f, 1000, first.data()), 1000u);
        EXPECT_EQ(files.file_size(f), 5000u);
        std::vector<uint8_t> back(5000);
        EXPECT_EQ(files.file_seek(f, 0, 0), 0u);
        EXPECT_EQ(files.file_read(f, 5000, back.data()), 5000u);
        std::vector<uint8_t> want = first;
        want.insert(want.end(), second.begin(), second.end());
        want.insert(want.end(), first.begin(), first.end());
        EXPECT_EQ(back, want);
    }
}

}  // namespace
}  // namespace melodine::testing
