// Files written into a folder as one set: each goes first into a private
// folder (beside the target folder when that is new, inside it when it
// exists), and all of them take their names together at the end. A
// failure on the way (a full disk) leaves the target as it was: what was
// written is removed and what was replaced comes back.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace melodine {

class FileSet {
public:
    explicit FileSet(std::string folder) : folder_(std::move(folder)) {}
    virtual ~FileSet();  // a set not committed is removed
    FileSet(const FileSet&) = delete;
    FileSet& operator=(const FileSet&) = delete;

    // Makes the private folder (and the target's missing parents); false
    // with `error` "FOLDER: cannot make the directory: reason".
    bool open(std::string& error);
    // Writes the file `name` (no directory) of the set; false with `error`
    // "FOLDER/NAME: cannot write: reason".
    bool add(const std::string& name, const void* data, std::size_t size, std::string& error);
    // Puts every file in place, or none; false with `error`.
    bool commit(std::string& error);

protected:
    // The system's write and rename; virtual so that tests can make them
    // fail (a full disk part way, a rename refused).
    virtual long write_some(int fd, const char* bytes, std::size_t size);
    virtual bool move(const std::string& from, const std::string& to);

private:
    bool write_all(int fd, const char* bytes, std::size_t size);
    void discard();
    bool place_each(std::string& error);

    std::string folder_;
    std::string staging_;  // the private folder; empty before open and after commit
    bool new_folder_ = false;
    std::vector<std::string> names_;
};

}  // namespace melodine
