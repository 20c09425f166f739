// The instrument files (.TMB) of a directory, none when it is missing.
#pragma once

#include <filesystem>
#include <vector>

namespace melodine::testing {

inline std::vector<std::filesystem::path> instrument_files(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> out;
    if (std::filesystem::is_directory(dir))
        for (const auto& e : std::filesystem::directory_iterator(dir))
            if (e.path().extension() == ".TMB") out.push_back(e.path());
    return out;
}

}  // namespace melodine::testing
