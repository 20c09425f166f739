// What the benchmarks share: a scratch directory, generated scores kept on
// disk between runs, and the targets the summary compares against.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "score_generator.h"

namespace melodine::bench {

// A private directory for the whole run, removed at exit.
inline const std::string& scratch_dir() {
    static const std::string dir = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "melodine-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        static std::string copy;
        copy = pattern;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(copy, ec);
        });
        std::ofstream(pattern + "/PIANO.TMB", std::ios::binary) << instrument_file(0);
        std::ofstream(pattern + "/ORGAN.TMB", std::ios::binary) << instrument_file(1);
        return pattern;
    }();
    return dir;
}

struct ScoreOnDisk {
    std::string name;  // without extension, in scratch_dir()
    std::size_t bytes = 0;
    uint64_t notes = 0;
};

// The 16-voice score of about `megabytes` MB, generated once.
inline const ScoreOnDisk& score_of(int megabytes) {
    static std::map<int, ScoreOnDisk> made;
    auto it = made.find(megabytes);
    if (it != made.end()) return it->second;
    ScoreShape shape;
    shape.bytes = static_cast<std::size_t>(megabytes) << 20;
    shape.voices = 16;
    shape.instruments = true;
    shape.seed = static_cast<uint32_t>(megabytes);
    const GeneratedScore g = generate_score(shape);
    ScoreOnDisk s{"score" + std::to_string(megabytes), g.text.size(), g.notes};
    std::ofstream(scratch_dir() + "/" + s.name + ".ftm", std::ios::binary) << g.text;
    return made.emplace(megabytes, s).first->second;
}

inline double cpu_seconds() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

}  // namespace melodine::bench
