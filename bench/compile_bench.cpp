// The whole compile job, score file to module, on generated 16-voice scores.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/job.h"
#include "app/job_driver.h"
#include "bench_support.h"
#include "sys/files.h"
#include "sys/keyboard.h"

namespace melodine::bench {
namespace {

// In-process at /M0, as the binary runs it but without process start-up.
void BM_Compile(benchmark::State& state) {
    const ScoreOnDisk& score = score_of(static_cast<int>(state.range(0)));
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(scratch_dir());
    FILE* null_out = std::fopen("/dev/null", "w");
    for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the library's loop
        FileService files;
        ScriptedKeyboard keys;
        Job job(files, keys, null_out, null_out);
        const char* argv[] = {"melodine", score.name.c_str(), "/M0"};
        if (run_job(job, 3, argv) != 0) state.SkipWithError("the score did not compile cleanly");
        // Each run writes a new module, not one that replaces the last.
        state.PauseTiming();
        std::filesystem::remove(scratch_dir() + "/" + score.name + ".ork");
        state.ResumeTiming();
    }
    std::fclose(null_out);
    std::filesystem::remove(scratch_dir() + "/" + score.name + ".ork");
    std::filesystem::current_path(previous);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(score.bytes));
    state.counters["notes/s"] =
        benchmark::Counter(static_cast<double>(score.notes) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
    state.counters["score_MB"] = static_cast<double>(score.bytes) / (1 << 20);
}
BENCHMARK(BM_Compile)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// Peak resident memory of the real binary. The peak a parent learns from
// wait4 also counts what the child held before its exec (a copy of this
// big process), so the binary runs under /usr/bin/time, a small process,
// which reports its own child's peak. No score name gives the resident size
// of the start-up alone.
long peak_kb_of_run(const char* score_name, bool& ok) {
    const std::string report = scratch_dir() + "/peak.txt";
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(scratch_dir().c_str()) != 0) ::_exit(127);
        ::unsetenv("SOUND");
        if (std::freopen("/dev/null", "w", stdout) == nullptr) ::_exit(127);
        if (score_name == nullptr)
            ::execl("/usr/bin/time", "time", "-f", "%M", "-o", report.c_str(), MELODINE_BINARY,
                    static_cast<char*>(nullptr));
        else
            ::execl("/usr/bin/time", "time", "-f", "%M", "-o", report.c_str(), MELODINE_BINARY, score_name,
                    "/M0", static_cast<char*>(nullptr));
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

void BM_CompilePeakMemory(benchmark::State& state) {
    const ScoreOnDisk& score = score_of(static_cast<int>(state.range(0)));
    long peak_kb = 0;
    long start_kb = 0;
    for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the library's loop
        bool ok = false;
        peak_kb = std::max(peak_kb, peak_kb_of_run(score.name.c_str(), ok));
        if (!ok) state.SkipWithError("the binary failed");
        start_kb = std::max(start_kb, peak_kb_of_run(nullptr, ok));
    }
    std::filesystem::remove(scratch_dir() + "/" + score.name + ".ork");
    const double mb = 1 << 20;
    state.counters["peak_MB"] = static_cast<double>(peak_kb) * 1024 / mb;
    state.counters["startup_MB"] = static_cast<double>(start_kb) * 1024 / mb;
    state.counters["limit_MB"] = 1.3 * static_cast<double>(score.bytes) / mb + 4;
    state.counters["score_MB"] = static_cast<double>(score.bytes) / mb;
}
BENCHMARK(BM_CompilePeakMemory)
    ->Arg(1)
    ->Arg(10)
    ->Arg(50)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace melodine::bench
