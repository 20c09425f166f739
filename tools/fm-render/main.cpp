// fm-render [--bus-timing] SCRIPT OUT.wav
// Renders a register-write script (see fm/register_script.h) to a mono
// 16-bit WAV at 49,716 Hz. --bus-timing spreads the writes as the chip's
// bus does, for comparing with renders of the real chip. The WAV is
// written beside its target and put in place only when complete.
#include <sndfile.h>

#include <cstdio>
#include <new>
#include <string>

#include "platform/output_file.h"
#include "synth/register_script.h"
#include "platform/standard_output.h"
#include "synth/synth.h"

namespace {

// Turns one command line into one finished WAV: the script is loaded whole, optionally retimed,
// then played through the synth, whose sample blocks go to libsndfile through a callback. The
// order is load, open, play, close, commit, and an error at any step returns before the commit.
// Exit status is 0 when done, 1 for a failure and 2 for a wrong command line.
constexpr const char* kUsage = "usage: fm-render [--bus-timing] SCRIPT OUT.wav\n";

int fail(const std::string& message) {
    std::fprintf(stderr, "fm-render: %s\n", message.c_str());
    return 1;
}

int run(int argc, char** argv) {
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::fputs(kUsage, stdout);
        return melodine::finish_standard_output("fm-render") ? 0 : 1;
    }
    bool bus_timing = false;
    int first = 1;
    if (argc > 1 && std::string(argv[1]) == "--bus-timing") {
        bus_timing = true;
        first = 2;
    }
    // Exactly two names must remain: "--bus-timing x" gives argc 3 and first 2, so 1 is left and
    // the usage is printed.
    if (argc - first != 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string script_path = argv[first], wav_path = argv[first + 1];
    if (melodine::same_file(script_path, wav_path))
        return fail(wav_path + ": is the script being read; it is not overwritten");

    fm::RegisterScript script;
    std::string error;
    if (!fm::load_register_script(script_path, script, error)) return fail(error);
    if (bus_timing) script = fm::with_bus_timing(script);

    melodine::OutputFile output;
    if (!output.open(wav_path, error)) return fail(error);
    SF_INFO info{};
    info.samplerate = fm::Synth::kSampleRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    // SF_FALSE leaves the descriptor open after sf_close, so it stays with output until the
    // commit.
    SNDFILE* file = sf_open_fd(output.fd(), SFM_WRITE, &info, SF_FALSE);
    if (!file) return fail(wav_path + ": cannot create: " + sf_strerror(nullptr));

    fm::Synth synth;
    bool written = true;
    fm::play_register_script(script, synth, [&](const int16_t* samples, std::size_t n) {
        // The callback cannot stop playback, so after a short write the remaining blocks are
        // skipped.
        if (written &&
            sf_write_short(file, samples, static_cast<sf_count_t>(n)) != static_cast<sf_count_t>(n))
            written = false;
    });
    // Taken before sf_close, which frees the handle holding the error text.
    const std::string write_error = written ? "" : sf_strerror(file);
    // The close runs even after a failed write, but then the write error is the one reported.
    if (sf_close(file) != 0 && written) return fail(wav_path + ": cannot finish the file");
    if (!written) return fail(wav_path + ": " + write_error);
    if (!output.commit(error)) return fail(error);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    melodine::hold_standard_streams();
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        return fail("out of memory");
    }
}
