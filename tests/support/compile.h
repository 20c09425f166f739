// Compiles a score in-process in a private directory and hands back what the
// job printed, the events it wrote and the module.
#pragma once

#include <string>
#include <vector>

#include "app/command_line.h"
#include "compiler/compile.h"
#include "compiler/play/driver_interface.h"
#include "support/temp_dir.h"
#include "support/test_job.h"

namespace melodine::testing {

class Compilation {
public:
    explicit Compilation(std::unique_ptr<FileService> files = std::make_unique<FileService>())
        : t(std::move(files)), session(*t.files, t.keys, t.out.file(), t.console.file()) {
        session.environment = t.job.environment;
    }

    // Writes the score as song.ftm and runs the command line with `args`.
    int run(const std::string& score, const std::vector<std::string>& args = {"/M0"}) {
        dir.write("song.ftm", score);
        std::vector<const char*> argv{"melodine", "song"};
        for (const auto& a : args) argv.push_back(a.c_str());
        status = run_command_line(session, static_cast<int>(argv.size()), argv.data());
        return status;
    }
    // Everything printed after the banner.
    std::string output() {
        const std::string all = t.output();
        const std::string banner = "MELODINE 1.0 - FM music score compiler\n";
        return all.compare(0, banner.size(), banner) == 0 ? all.substr(banner.size()) : all;
    }
    std::vector<uint8_t> module() const { return dir.read("song.ork"); }
    // The module's music block, from its music offset.
    std::vector<uint8_t> music() const {
        const auto m = module();
        if (m.size() < 40) return {};
        const std::size_t offset = m[8] | m[9] << 8;
        return {m.begin() + static_cast<long>(offset), m.end()};
    }

    TempDir dir;
    TestJob t;  // its files, keys, streams and SOUND
    CompileSession session;
    int status = -1;
};

inline std::vector<uint8_t> bytes(std::initializer_list<int> values) {
    std::vector<uint8_t> v;
    for (const int b : values) v.push_back(static_cast<uint8_t>(b));
    return v;
}

inline std::vector<uint8_t> with_end(std::vector<uint8_t> v) {
    for (const int b : {0x00, 0xFF, 0x2F, 0x00}) v.push_back(static_cast<uint8_t>(b));
    return v;
}

}  // namespace melodine::testing
