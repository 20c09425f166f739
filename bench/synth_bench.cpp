// The FM synthesizer alone: samples per second at the chip's rate, as a
// multiple of real time, with all nine melodic channels sounding, in rhythm
// mode, and with every channel silent.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "synth/synth.h"

namespace melodine::bench {
namespace {

constexpr std::size_t kFrames = 1024;
constexpr uint8_t kModulator[9] = {0, 1, 2, 8, 9, 10, 16, 17, 18};  // carrier 3 further on

void voice(fm::Synth& synth, int channel, uint16_t fnum, uint8_t block) {
    for (const int slot : {kModulator[channel] + 0, kModulator[channel] + 3}) {
        const bool carrier = slot != kModulator[channel];
        synth.write(static_cast<uint8_t>(0x20 + slot), 0x21);                   // sustained, multiple 1
        synth.write(static_cast<uint8_t>(0x40 + slot), carrier ? 0x00 : 0x18);  // levels
        synth.write(static_cast<uint8_t>(0x60 + slot), 0xF2);                   // attack, decay
        synth.write(static_cast<uint8_t>(0x80 + slot), 0x15);                   // sustain, release
        synth.write(static_cast<uint8_t>(0xE0 + slot), static_cast<uint8_t>(channel % 4));  // waveforms
    }
    synth.write(static_cast<uint8_t>(0xC0 + channel), 0x0A);  // feedback, frequency modulation
    synth.write(static_cast<uint8_t>(0xA0 + channel), static_cast<uint8_t>(fnum & 0xFF));
    synth.write(static_cast<uint8_t>(0xB0 + channel), static_cast<uint8_t>(0x20 | block << 2 | fnum >> 8));
}

enum class Setup { melodic, rhythm, silent };

void run(benchmark::State& state, Setup setup) {
    fm::Synth synth;
    synth.write(0x01, 0x20);  // waveform select
    if (setup != Setup::silent) {
        const int melodic = setup == Setup::rhythm ? 6 : 9;
        for (int c = 0; c < melodic; ++c) voice(synth, c, static_cast<uint16_t>(345 + 40 * c), 4);
        if (setup == Setup::rhythm) {
            for (int c = 6; c < 9; ++c) voice(synth, c, 400, 3);
            for (int c = 6; c < 9; ++c) synth.write(static_cast<uint8_t>(0xB0 + c), 0x0D);  // keyed by 0xBD
            synth.write(0xBD, 0x3F);  // rhythm mode, all five drums
        }
    }
    std::array<int16_t, 2 * kFrames> out{};
    for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the library's loop
        synth.render_stereo(out.data(), kFrames);
        benchmark::DoNotOptimize(out.data());
        if (setup == Setup::rhythm) {
            // Strike the drums again now and then, as music does.
            synth.write(0xBD, 0x20);
            synth.write(0xBD, 0x3F);
        }
    }
    const double frames = static_cast<double>(state.iterations()) * kFrames;
    state.counters["samples/s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.counters["x_realtime"] =
        benchmark::Counter(frames / fm::Synth::kSampleRate, benchmark::Counter::kIsRate);
}

void BM_Synth9Melodic(benchmark::State& state) { run(state, Setup::melodic); }
void BM_SynthRhythm(benchmark::State& state) { run(state, Setup::rhythm); }
void BM_SynthSilent(benchmark::State& state) { run(state, Setup::silent); }
BENCHMARK(BM_Synth9Melodic)->MinTime(1.0);
BENCHMARK(BM_SynthRhythm)->MinTime(1.0);
BENCHMARK(BM_SynthSilent)->MinTime(1.0);

}  // namespace
}  // namespace melodine::bench
