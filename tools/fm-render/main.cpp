// fm-render [--bus-timing] SCRIPT OUT.wav
// Renders a register-write script (see fm/register_script.h) to a mono
// 16-bit WAV at 49,716 Hz. --bus-timing spreads the writes as the chip's
// bus does, for comparing with renders of the real chip.
#include <sndfile.h>

#include <cstdio>
#include <string>

#include "synth/register_script.h"
#include "synth/synth.h"

namespace {

int fail(const std::string& message) {
    std::fprintf(stderr, "fm-render: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    bool bus_timing = false;
    int first = 1;
    if (argc > 1 && std::string(argv[1]) == "--bus-timing") {
        bus_timing = true;
        first = 2;
    }
    if (argc - first != 2) return fail("usage: fm-render [--bus-timing] SCRIPT OUT.wav");
    const std::string script_path = argv[first], wav_path = argv[first + 1];

    fm::RegisterScript script;
    std::string error;
    if (!fm::load_register_script(script_path, script, error)) return fail(error);
    if (bus_timing) script = fm::with_bus_timing(script);

    SF_INFO info{};
    info.samplerate = fm::Synth::kSampleRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(wav_path.c_str(), SFM_WRITE, &info);
    if (!file) return fail(wav_path + ": " + sf_strerror(nullptr));

    fm::Synth synth;
    bool written = true;
    fm::play_register_script(script, synth, [&](const int16_t* samples, std::size_t n) {
        if (written &&
            sf_write_short(file, samples, static_cast<sf_count_t>(n)) != static_cast<sf_count_t>(n))
            written = false;
    });
    const std::string write_error = written ? "" : sf_strerror(file);
    if (sf_close(file) != 0 && written) return fail(wav_path + ": cannot finish the file");
    if (!written) return fail(wav_path + ": " + write_error);
    return 0;
}
