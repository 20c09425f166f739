// Playback cost: CPU time per second of music while the driver plays a
// compiled 16-voice score to a null output that keeps a device's pace, with
// the player's polling loop beside it.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <thread>

#include "compiler/compile.h"
#include "app/command_line.h"
#include "bench_support.h"
#include "player/audio_sink.h"
#include "player/driver.h"
#include "modules/module_reader.h"
#include "player/sequencer.h"
#include "platform/files.h"
#include "platform/keyboard.h"

namespace melodine::bench {
namespace {

// The module of the 1 MB score, compiled in-process.
const fm::OrkModule& compiled_module() {
    // The first call compiles the score and later calls get the same module. play() calls this
    // ahead of its loop, so the compile is never part of a measured time.
    static const fm::OrkModule module = [] {
        const ScoreOnDisk& score = score_of(1);
        const std::filesystem::path previous = std::filesystem::current_path();
        // The score is passed by its bare name, so the compile has to run in the scratch
        // directory. score_of comes first because it writes the score there.
        std::filesystem::current_path(scratch_dir());
        FILE* null_out = std::fopen("/dev/null", "w");
        FileService files;
        ScriptedKeyboard keys;
        CompileSession session(files, keys, null_out, null_out);
        const char* argv[] = {"melodine", score.name.c_str(), "/M0"};
        // The result is not looked at; if the compile leaves no module that loads, load_module
        // fails and the program aborts.
        run_command_line(session, 3, argv);
        std::fclose(null_out);
        fm::OrkModule m;
        std::string error;
        if (!fm::load_module(scratch_dir() + "/" + score.name + ".ork", m, error)) std::abort();
        std::filesystem::current_path(previous);
        return m;
    }();
    return module;
}

void play(benchmark::State& state, bool realtime) {
    const fm::OrkModule& module = compiled_module();
    // Only the paced branch uses this wall-clock limit; the other counts samples.
    const auto seconds = std::chrono::milliseconds(realtime ? 3000 : 0);
    for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the library's loop
        fm::Driver driver(std::make_unique<fm::NullSink>(realtime));
        std::atomic<uint8_t> status{0};
        // Both waits below take a non-zero byte as music still playing. The address must be set
        // before play_music, or they would see the initial 0 and end at once.
        driver.set_status_address(&status);
        driver.reset_driver();
        if (!module.instruments.empty())
            driver.set_instruments(module.instruments.data(), module.instruments.size());
        // The clock is set by a divisor, so the module's tick rate has to be converted first.
        driver.set_driver_clock(fm::divisor_for_tick_rate(module.ticks_per_second));
        // Read after the set-up, so the figure runs from play_music to the end of stop_music.
        // getrusage counts the whole process: the polling here is included along with the work of
        // other threads.
        const double cpu_before = cpu_seconds();
        const auto start = std::chrono::steady_clock::now();
        driver.play_music(module.music.data(), module.music.size());
        if (realtime) {
            // The player's wait: poll the status byte every 10 ms.
            while (status.load() != 0 && std::chrono::steady_clock::now() - start < seconds)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } else {
            // As fast as it goes, for 3 s of music.
            while (status.load() != 0 && driver.samples_played() < uint64_t{3} * fm::Synth::kSampleRate)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Taken from the samples and not from the clock, so music that ends before 3 s counts with
        // its real length.
        const double music = static_cast<double>(driver.samples_played()) / fm::Synth::kSampleRate;
        driver.stop_music();
        const double cpu = cpu_seconds() - cpu_before;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // UseManualTime below makes this the reported time, which leaves the driver's set-up out.
        state.SetIterationTime(wall);
        state.counters["music_s"] = music;
        // 0.03 s of CPU for 3 s of music is 1 percent. If no sample was played the figure is 0,
        // not a division by zero.
        state.counters["cpu_pct_of_music"] = music > 0 ? 100.0 * cpu / music : 0;
    }
}

void BM_PlaybackCpu(benchmark::State& state) { play(state, true); }
void BM_PlaybackUnpaced(benchmark::State& state) { play(state, false); }
// One iteration is enough, as it plays up to 3 s of music. The counters are assigned and not
// summed, so with more iterations only the last would show.
BENCHMARK(BM_PlaybackCpu)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlaybackUnpaced)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace melodine::bench
