// A set of files put in place together: a write that fails part way (a
// full disk) or a rename refused half way through leaves the folder as it
// was, with the files it held byte for byte and no private folder left.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <string>

#include "platform/file_set.h"
#include "support/temp_dir.h"

namespace melodine::testing {
namespace {

namespace fs = std::filesystem;

// Writes fail once `room` bytes have gone; the rename onto `refused` fails.
class FaultySet : public FileSet {
public:
    using FileSet::FileSet;
    std::size_t room = SIZE_MAX;
    std::string refused;

protected:
    long write_some(int fd, const char* bytes, std::size_t size) override {
        if (room == 0) {
            errno = ENOSPC;
            return -1;
        }
        const std::size_t n = std::min(size, room);
        if (room != SIZE_MAX) room -= n;
        return FileSet::write_some(fd, bytes, n);
    }
    bool move(const std::string& from, const std::string& to) override {
        if (!refused.empty() && to.size() >= refused.size() &&
            to.compare(to.size() - refused.size(), refused.size(), refused) == 0) {
            errno = EIO;
            return false;
        }
        return FileSet::move(from, to);
    }
};

// Every file under the directory with its content, hidden ones included.
std::map<std::string, std::string> tree(const TempDir& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
        const std::string name = fs::relative(e.path(), dir.path()).string();
        const auto bytes = e.is_regular_file() ? dir.read(name) : std::vector<uint8_t>{};
        files[name] = std::string(bytes.begin(), bytes.end());
    }
    return files;
}

bool add_three(FileSet& set, std::string& error) {
    return set.add("A.TMB", "new a", 5, error) && set.add("B.TMB", "new b", 5, error) &&
           set.add("C.TMB", "new c", 5, error);
}

TEST(FileSet, PutsEveryFileInPlace) {
    TempDir dir(false);
    fs::create_directory(dir.file("set"));
    dir.write("set/A.TMB", "old a");
    dir.write("set/MINE", "the user's");
    FileSet set(dir.file("set"));
    std::string error;
    ASSERT_TRUE(set.open(error)) << error;
    ASSERT_TRUE(add_three(set, error)) << error;
    ASSERT_TRUE(set.commit(error)) << error;
    const std::map<std::string, std::string> expected = {{"set", ""},
                                                         {"set/A.TMB", "new a"},
                                                         {"set/B.TMB", "new b"},
                                                         {"set/C.TMB", "new c"},
                                                         {"set/MINE", "the user's"}};
    EXPECT_EQ(tree(dir), expected);
}

TEST(FileSet, AFullDiskPartWayLeavesTheFolderAsItWas) {
    for (const bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "into an existing folder" : "a new folder");
        TempDir dir(false);
        if (existing) {
            fs::create_directory(dir.file("set"));
            dir.write("set/A.TMB", "old a");
        }
        const auto before = tree(dir);
        std::string error;
        {
            FaultySet set(dir.file("set"));
            set.room = 7;  // A whole, two bytes of B
            ASSERT_TRUE(set.open(error)) << error;
            EXPECT_FALSE(add_three(set, error));
            EXPECT_EQ(error, dir.file("set") + "/B.TMB: cannot write: No space left on device");
        }
        EXPECT_EQ(tree(dir), before);
    }
}

TEST(FileSet, ARenameRefusedHalfWayUndoesTheOthers) {
    TempDir dir(false);
    fs::create_directory(dir.file("set"));
    dir.write("set/A.TMB", "old a");
    dir.write("set/C.TMB", "old c");
    const auto before = tree(dir);
    std::string error;
    {
        FaultySet set(dir.file("set"));
        set.refused = "/set/C.TMB";  // A and B are in place by then
        ASSERT_TRUE(set.open(error)) << error;
        ASSERT_TRUE(add_three(set, error)) << error;
        EXPECT_FALSE(set.commit(error));
        EXPECT_EQ(error, dir.file("set") + "/C.TMB: cannot write: Input/output error");
    }
    EXPECT_EQ(tree(dir), before);
}

}  // namespace
}  // namespace melodine::testing
