// Importing a real MIDI file: the largest of the songs that
// scripts/import-check.sh gathers, named by MELODINE_IMPORT_SONG.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "importers/midi/midi_import.h"

namespace {

void BM_ImportSong(benchmark::State& state) {
    const char* path = std::getenv("MELODINE_IMPORT_SONG");
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::size_t notes = 0;
    for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the library's loop
        midi_import::ImportResult result;
        std::string error;
        if (!midi_import::import_midi(bytes, {}, result, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        notes = result.report.notes_in;
        benchmark::DoNotOptimize(result.score.data());
    }
    state.counters["notes"] = static_cast<double>(notes);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
// Without a song there is nothing to measure, and the other figures
// still come: scripts/bench.sh names one once scripts/import-check.sh ran.
const bool kImportRegistered = [] {
    if (std::getenv("MELODINE_IMPORT_SONG") == nullptr) return false;
    benchmark::RegisterBenchmark("BM_ImportSong", BM_ImportSong)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(1.0)
        ->Repetitions(5)
        ->ReportAggregatesOnly(false);
    return true;
}();

}  // namespace
