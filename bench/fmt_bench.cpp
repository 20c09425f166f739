// melo fmt's two steps on generated 16-voice scores: the layout alone, and
// the check that the laid-out score plays the same (two compiles).
#include <benchmark/benchmark.h>

#include <string>

#include "melo/fmt/score_format.h"
#include "score_generator.h"

namespace melodine::bench {
namespace {

const std::string& score_of(int megabytes) {
    static std::string scores[11];
    std::string& s = scores[megabytes];
    if (s.empty()) {
        ScoreShape shape;
        shape.bytes = static_cast<std::size_t>(megabytes) << 20;
        s = generate_score(shape).text;
    }
    return s;
}

void BM_FormatScore(benchmark::State& state) {
    const std::string& score = score_of(static_cast<int>(state.range(0)));
    for (auto _ : state)  // NOLINT(clang-analyzer-deadcode.DeadStores): the library's loop
        benchmark::DoNotOptimize(melo::format_score(score));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(score.size()));
}
BENCHMARK(BM_FormatScore)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

void BM_FormatAndCheck(benchmark::State& state) {
    const std::string& score = score_of(static_cast<int>(state.range(0)));
    for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the library's loop
        const std::string formatted = melo::format_score(score);
        benchmark::DoNotOptimize(melo::plays_the_same(score, formatted));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(score.size()));
}
BENCHMARK(BM_FormatAndCheck)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace melodine::bench
