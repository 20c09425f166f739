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

// Takes the samples only to learn their peak: the first of the two
// passes of --normalize, which keep no audio.
class PeakSink final : public fm::AudioSink {
public:
    bool open(int, int) override { return true; }
    bool write(const int16_t* samples, std::size_t frames) override {
        for (std::size_t i = 0; i < 2 * frames; ++i) peak_ = std::max(peak_, std::abs(int{samples[i]}));
        return true;
    }
    void close() override {}
    int peak() const { return peak_; }

private:
    int peak_ = 0;
};

// Scales each block on its way to the file.
class GainSink final : public fm::AudioSink {
public:
    GainSink(std::unique_ptr<fm::AudioSink> file, double gain) : file_(std::move(file)), gain_(gain) {}
    bool open(int rate, int channels) override { return file_->open(rate, channels); }
    bool write(const int16_t* samples, std::size_t frames) override {
        scaled_.resize(2 * frames);
        for (std::size_t i = 0; i < scaled_.size(); ++i)
            scaled_[i] =
                static_cast<int16_t>(std::clamp<long>(std::lround(samples[i] * gain_), -32768, 32767));
        return file_->write(scaled_.data(), frames);
    }
    void close() override { file_->close(); }
    void abandon() override { file_->abandon(); }
    std::string error() const override { return file_->error(); }

private:
    std::unique_ptr<fm::AudioSink> file_;
    double gain_;
    std::vector<int16_t> scaled_;
};

// Plays the whole performance into `sink`, which the driver closes: what
// went wrong, or empty.
std::string render_into(std::unique_ptr<fm::AudioSink> sink, const Performance& performance) {
    if (!sink->open(fm::Synth::kSampleRate, 2)) return sink->error();
    fm::Driver driver(std::move(sink));
    start_performance(driver, performance);
    driver.wait_idle();
    const std::string error = driver.error();
    const std::string closing = driver.close_output(!error.empty());
    return error.empty() ? closing : error;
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

    CompiledScore score;
    if (!compile_for_output(p.operands[0], score, "nothing rendered", out)) return kExitFailure;
    std::string error;
    Performance performance;
    if (!prepare_performance(*score.result.module, 0, performance, error)) {
        std::fprintf(stderr, "melo: %s: %s\n", score.path.c_str(), error.c_str());
        return kExitFailure;
    }
    // The sound goes to the file block by block; --normalize first plays
    // it once to learn its peak.
    double gain = 1;
    if (p.has("--normalize") || p.has("--normalise")) {
        auto peak = std::make_unique<PeakSink>();
        const PeakSink& measured = *peak;
        fm::Driver driver(std::move(peak));
        start_performance(driver, performance);
        driver.wait_idle();
        if (measured.peak() > 0) gain = kPeakTarget / measured.peak();
    }

    // The sink writes beside the target and renames at the end; a device or
    // a pipe it writes in place, reporting its write errors.
    std::unique_ptr<fm::AudioSink> sink = fm::make_file_sink(out);
    if (gain != 1) sink = std::make_unique<GainSink>(std::move(sink), gain);
    error = render_into(std::move(sink), performance);
    if (!error.empty()) {
        std::fprintf(stderr, "melo: %s\n", error.c_str());
        return kExitFailure;
    }
    return kExitOk;
}

}  // namespace melo
