// melo render SCORE OUT.wav|OUT.flac [--normalize]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "melo/arguments.h"
#include "melo/commands_list.h"
#include "melo/findings.h"
#include "melo/output_file.h"
#include "melo/performance.h"
#include "player/audio_sink.h"
#include "player/driver_select.h"
#include "synth/synth.h"

namespace melo {

namespace {

constexpr std::string_view kUsage = "usage: melo render SCORE OUT.wav|OUT.flac [--normalize]\n";
constexpr std::string_view kDetails =
    "Renders the score as `melo play -o` does, to a 16-bit stereo WAV or FLAC file\n"
    "at the chip's rate.\n\n"
    "  --normalize  scale the sound so that its peak is at -1 dBFS\n";

// -1 dBFS of full scale.
const double kPeakTarget = 32767.0 * std::pow(10.0, -1.0 / 20.0);

void normalise(std::vector<int16_t>& samples) {
    int peak = 0;
    for (const int16_t s : samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
    if (peak == 0) return;
    const double gain = kPeakTarget / peak;
    for (int16_t& s : samples)
        s = static_cast<int16_t>(std::clamp<long>(std::lround(s * gain), -32768, 32767));
}

}  // namespace

int run_render(const Arguments& args) {
    const ParsedArguments p = parse_arguments(args, {{"--normalize"}, {"--normalise"}});
    if (p.help) return print_help(kUsage, kDetails);
    if (!p.error.empty()) return usage_error("render", kUsage, p.error);
    if (p.operands.size() != 2) return usage_error("render", kUsage, "give a score and an output file");
    const std::string& out = p.operands[1];
    if (!fm::is_sound_file_name(out))
        return usage_error("render", kUsage, "the output must end in .wav or .flac");

    std::string error;
    if (output_is_input(p.operands[0], out, "score", error)) {
        std::fprintf(stderr, "melo: %s\n", error.c_str());
        return kExitFailure;
    }
    CompiledScore score;
    if (!compile_for_output(p.operands[0], score, "nothing rendered")) return kExitFailure;
    Performance performance;
    if (!prepare_performance(*score.result.module, 0, performance, error)) {
        std::fprintf(stderr, "melo: %s: %s\n", score.path.c_str(), error.c_str());
        return kExitFailure;
    }
    auto memory = std::make_unique<fm::MemorySink>();
    fm::MemorySink* sound = memory.get();
    sound->open(fm::Synth::kSampleRate, 2);
    std::vector<int16_t> samples;
    {
        fm::Driver driver(std::move(memory));
        start_performance(driver, performance);
        driver.wait_idle();
        samples = sound->samples();
    }
    if (p.has("--normalize") || p.has("--normalise")) normalise(samples);

    // The sink writes beside the target and renames at the end; a device or
    // a pipe it writes in place, reporting its write errors.
    std::unique_ptr<fm::AudioSink> sink = fm::make_file_sink(out);
    bool ok = sink->open(fm::Synth::kSampleRate, 2);
    if (ok) ok = sink->write(samples.data(), samples.size() / 2);
    if (!ok) error = sink->error();
    sink->close();
    // The sink puts its file in place only when closing, which can fail.
    if (ok && !sink->error().empty()) {
        ok = false;
        error = sink->error();
    }
    if (!ok) {
        std::fprintf(stderr, "melo: %s\n", error.c_str());
        return kExitFailure;
    }
    return kExitOk;
}

}  // namespace melo
