// A private temporary directory, entered for the test's lifetime.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace melodine::testing {

class TempDir {
public:
    explicit TempDir(bool enter = true) {
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/melodine-test-XXXXXX";
        path_ = ::mkdtemp(pattern);
        if (enter) {
            previous_ = std::filesystem::current_path();
            std::filesystem::current_path(path_);
        }
    }
    ~TempDir() {
        // previous_ is set only when the directory was entered. Going back comes first, so the
        // process is not left in a directory that is about to be removed.
        if (!previous_.empty()) std::filesystem::current_path(previous_);
        std::error_code ec;
        // The error_code overload reports failure without a filesystem exception, which must not
        // leave a destructor.
        std::filesystem::remove_all(path_, ec);
    }
    // A copy would remove the same directory a second time.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

    void write(const std::string& name, const std::string& content) const {
        // The temporary stream closes at the end of the statement, so the content can be read back
        // at once.
        std::ofstream(file(name), std::ios::binary) << content;
    }
    std::vector<uint8_t> read(const std::string& name) const {
        std::ifstream in(file(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(file(name)); }
    // Entries of the directory, sorted.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(path_)) names.push_back(e.path().filename());
        // directory_iterator gives no fixed order.
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::string path_;
    std::filesystem::path previous_;
};

}  // namespace melodine::testing
