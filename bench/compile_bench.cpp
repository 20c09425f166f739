// The whole compile job, score file to module, on generated 16-voice scores.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "compiler/compile.h"
#include "app/command_line.h"
#include "bench_support.h"
#include "platform/files.h"
#include "platform/keyboard.h"

namespace melodine::bench {
namespace {

// The score's counters, for `iterations` compiles of it.
void count_compiles(benchmark::State& state, const ScoreOnDisk& score) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(score.bytes));
    state.counters["notes/s"] =
        benchmark::Counter(static_cast<double>(score.notes) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
    state.counters["score_MB"] = static_cast<double>(score.bytes) / (1 << 20);
}

// Both compile benchmarks: the 1, 10 and 50 MB scores, five times each.
void on_generated_scores(benchmark::internal::Benchmark* b) {
    b->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5)->UseRealTime();
}

// Each run writes a new module, not one that replaces the last.
void remove_module(const ScoreOnDisk& score) {
    std::filesystem::remove(scratch_dir() + "/" + score.name + ".ork");
}

// A real program run in the scratch directory, its standard output and
// error thrown away. Spawned, not forked: copying this big process's page
// tables would be timed too. False unless it ended with status 0.
bool run_in_scratch(const char* binary, std::vector<std::string> args) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, scratch_dir().c_str());
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    args.insert(args.begin(), binary);
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int status = 0;
    const bool ok = posix_spawn(&pid, binary, &actions, nullptr, argv.data(), environ) == 0 &&
                    ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    posix_spawn_file_actions_destroy(&actions);
    return ok;
}

// The real binary at /M0, as a user runs it: start-up, reading, music,
// module, exit.
void BM_Compile(benchmark::State& state) {
    const ScoreOnDisk& score = score_of(static_cast<int>(state.range(0)));
    for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the library's loop
        if (!run_in_scratch(MELODINE_BINARY, {score.name, "/M0"})) state.SkipWithError("the binary failed");
        state.PauseTiming();
        remove_module(score);
        state.ResumeTiming();
    }
    count_compiles(state, score);
}
BENCHMARK(BM_Compile)->Apply(on_generated_scores);

// `melo build` and `melo check` on the same scores, for their ratio to the
// compiler's own time.
void BM_MeloBuild(benchmark::State& state) {
    const ScoreOnDisk& score = score_of(static_cast<int>(state.range(0)));
    for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the library's loop
        if (!run_in_scratch(MELO_BINARY, {"build", score.name + ".ftm", "-o", score.name + ".ork"}))
            state.SkipWithError("melo build failed");
        state.PauseTiming();
        remove_module(score);
        state.ResumeTiming();
    }
    count_compiles(state, score);
}
BENCHMARK(BM_MeloBuild)->Apply(on_generated_scores);

void BM_MeloCheck(benchmark::State& state) {
    const ScoreOnDisk& score = score_of(static_cast<int>(state.range(0)));
    for (auto _ : state)  // NOLINT(clang-analyzer-deadcode.DeadStores): the library's loop
        if (!run_in_scratch(MELO_BINARY, {"check", score.name + ".ftm"}))
            state.SkipWithError("melo check failed");
    count_compiles(state, score);
}
BENCHMARK(BM_MeloCheck)->Apply(on_generated_scores);

// The same job in this process, without start-up and exit. The benchmark
// program is linked apart from the binary, so its code is laid out
// differently: the two figures can differ by a few percent either way.
void BM_CompileInProcess(benchmark::State& state) {
    const ScoreOnDisk& score = score_of(static_cast<int>(state.range(0)));
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(scratch_dir());
    FILE* null_out = std::fopen("/dev/null", "w");
    for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the library's loop
        FileService files;
        ScriptedKeyboard keys;
        CompileSession session(files, keys, null_out, null_out);
        const char* argv[] = {"melodine", score.name.c_str(), "/M0"};
        if (run_command_line(session, 3, argv) != 0) state.SkipWithError("the score did not compile cleanly");
        state.PauseTiming();
        remove_module(score);
        state.ResumeTiming();
    }
    std::fclose(null_out);
    std::filesystem::current_path(previous);
    count_compiles(state, score);
}
BENCHMARK(BM_CompileInProcess)->Apply(on_generated_scores);

// Peak resident memory of the real binary. The peak a parent learns from
// wait4 also counts what the child held before its exec (a copy of this
// big process), so the binary runs under /usr/bin/time, a small process,
// which reports its own child's peak. No score name gives the resident size
// of the start-up alone.
long peak_kb_of_run(const std::vector<std::string>& command, bool& ok) {
    const std::string report = scratch_dir() + "/peak.txt";
    std::vector<std::string> args = {"time", "-f", "%M", "-o", report};
    args.insert(args.end(), command.begin(), command.end());
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(scratch_dir().c_str()) != 0) ::_exit(127);
        ::unsetenv("SOUND");
        if (std::freopen("/dev/null", "w", stdout) == nullptr) ::_exit(127);
        if (std::freopen("/dev/null", "w", stderr) == nullptr) ::_exit(127);
        ::execv("/usr/bin/time", argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    long kb = 0;
    std::ifstream(report) >> kb;
    if (kb == 0) ok = false;
    return kb;
}

// The peak of `command` on the score, and of the program's start-up alone
// (`startup`, with no score).
void measure_peak(benchmark::State& state, const ScoreOnDisk& score, const std::vector<std::string>& command,
                  const std::vector<std::string>& startup, double limit_MB) {
    long peak_kb = 0;
    long start_kb = 0;
    for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the library's loop
        bool ok = false;
        peak_kb = std::max(peak_kb, peak_kb_of_run(command, ok));
        if (!ok) state.SkipWithError("the binary failed");
        start_kb = std::max(start_kb, peak_kb_of_run(startup, ok));
    }
    std::filesystem::remove(scratch_dir() + "/" + score.name + ".ork");
    const double mb = 1 << 20;
    state.counters["peak_MB"] = static_cast<double>(peak_kb) * 1024 / mb;
    state.counters["startup_MB"] = static_cast<double>(start_kb) * 1024 / mb;
    state.counters["limit_MB"] = limit_MB;
    state.counters["score_MB"] = static_cast<double>(score.bytes) / mb;
}

void BM_CompilePeakMemory(benchmark::State& state) {
    const ScoreOnDisk& score = score_of(static_cast<int>(state.range(0)));
    // No score name gives the resident size of the start-up alone; a
    // start-up that fails for it still has a peak.
    measure_peak(state, score, {MELODINE_BINARY, score.name, "/M0"}, {MELODINE_BINARY},
                 1.3 * static_cast<double>(score.bytes) / (1 << 20) + 4);
}
BENCHMARK(BM_CompilePeakMemory)
    ->Arg(1)
    ->Arg(10)
    ->Arg(50)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// melo build and melo check: at most twice the score and 8 MB.
void BM_MeloBuildPeakMemory(benchmark::State& state) {
    const ScoreOnDisk& score = score_of(static_cast<int>(state.range(0)));
    measure_peak(state, score, {MELO_BINARY, "build", score.name + ".ftm", "-o", score.name + ".ork"},
                 {MELO_BINARY, "--help"}, 2.0 * static_cast<double>(score.bytes) / (1 << 20) + 8);
}
void BM_MeloCheckPeakMemory(benchmark::State& state) {
    const ScoreOnDisk& score = score_of(static_cast<int>(state.range(0)));
    measure_peak(state, score, {MELO_BINARY, "check", score.name + ".ftm"}, {MELO_BINARY, "--help"},
                 2.0 * static_cast<double>(score.bytes) / (1 << 20) + 8);
}
BENCHMARK(BM_MeloBuildPeakMemory)->Arg(1)->Arg(10)->Arg(50)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeloCheckPeakMemory)->Arg(1)->Arg(10)->Arg(50)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace melodine::bench
