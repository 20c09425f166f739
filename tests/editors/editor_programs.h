// The editors the tests drive, found on the PATH as a user's shell finds
// them; a missing one fails its test.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

namespace melodine::testing {

inline std::optional<std::string> program_on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        const std::filesystem::path candidate = std::filesystem::path(folder) / name;
        std::error_code ec;
        if (!folder.empty() && std::filesystem::is_regular_file(candidate, ec) &&
            ::access(candidate.c_str(), X_OK) == 0)
            return candidate.string();
    }
    return std::nullopt;
}

inline std::string source_path(const std::string& relative) {
    return std::string(MELODINE_SOURCE_DIR) + "/" + relative;
}

}  // namespace melodine::testing
