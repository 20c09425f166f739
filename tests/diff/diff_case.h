// One run of the compiler for the differential check: the files of the
// working directory it starts in, its arguments and its whole environment.
// On disk a case is a directory: files/ (copied afresh for each binary),
// args and env (one entry a line) and label (what the case exercises).
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace melodine::diffcheck {

struct DiffCase {
    std::string label;
    std::vector<std::pair<std::string, std::string>> files;  // path in the working directory, bytes
    std::vector<std::string> args;                           // after the program name
    std::vector<std::pair<std::string, std::string>> env;    // NAME, value

    void add_file(std::string path, std::string bytes) {
        files.emplace_back(std::move(path), std::move(bytes));
    }
    void set_env(std::string name, std::string value) { env.emplace_back(std::move(name), std::move(value)); }
};

// The score lines the reader counts: each read takes at most 159 characters,
// so a longer line counts once for every piece.
inline uint64_t counted_lines(const std::string& text) {
    uint64_t lines = 0, run = 0;
    for (const char c : text) {
        ++run;
        if (c == '\n' || run == 159) {
            ++lines;
            run = 0;
        }
    }
    return lines + (run > 0 ? 1 : 0);
}

// Line numbers above 65,535 are not compared: no score may reach them.
constexpr uint64_t kMaxScoreLines = 65535;

inline void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) throw std::runtime_error(path.string() + ": cannot write");
}

inline void write_lines(const std::filesystem::path& path, const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    write_bytes(path, text);
}

inline void write_case(const std::filesystem::path& dir, const DiffCase& c) {
    std::filesystem::create_directories(dir / "files");
    for (const auto& [path, bytes] : c.files) {
        if (counted_lines(bytes) > kMaxScoreLines)
            throw std::runtime_error(dir.string() + ": " + path + " has too many lines");
        write_bytes(dir / "files" / path, bytes);
    }
    std::vector<std::string> env;
    for (const auto& [name, value] : c.env) {
        std::string entry = name;
        entry += '=';
        entry += value;
        env.push_back(std::move(entry));
    }
    write_lines(dir / "args", c.args);
    write_lines(dir / "env", env);
    write_lines(dir / "label", {c.label});
}

}  // namespace melodine::diffcheck
