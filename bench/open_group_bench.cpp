// Scores whose last group never closes: every note of it looks for the
// group's end, which must cost the same for each, so that the compile
// grows with the score and not with its square.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/command_line.h"
#include "bench_support.h"
#include "compiler/compile.h"
#include "platform/files.h"
#include "platform/keyboard.h"

namespace melodine::bench {
namespace {

// `lines` lines of one note each, no bar line anywhere, spread over
// `voices` voices in turn.
std::string open_group_score(int lines, int voices) {
    std::string name = "open" + std::to_string(lines) + "x" + std::to_string(voices);
    std::string text;
    for (int i = 0; i < lines; ++i) text += "M" + std::to_string(i % voices + 1) + "|1\n";
    std::ofstream(scratch_dir() + "/" + name + ".ftm", std::ios::binary) << text;
    return name;
}

void BM_CompileOpenGroup(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    const std::string name = open_group_score(lines, static_cast<int>(state.range(1)));
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(scratch_dir());
    FILE* null_out = std::fopen("/dev/null", "w");
    for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the library's loop
        FileService files;
        ScriptedKeyboard keys;
        CompileSession session(files, keys, null_out, null_out);
        const char* argv[] = {"melodine", name.c_str(), "/M0"};
        // Sixteen voices are one more than there are channels: error 6109,
        // and the music is read all the same.
        run_command_line(session, 3, argv);
        state.PauseTiming();
        std::filesystem::remove(name + ".ork");
        state.ResumeTiming();
    }
    std::fclose(null_out);
    std::filesystem::current_path(previous);
    state.counters["lines"] = lines;
}
BENCHMARK(BM_CompileOpenGroup)
    ->ArgsProduct({{20000, 160000}, {1, 16}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5)
    ->UseRealTime();

}  // namespace
}  // namespace melodine::bench
