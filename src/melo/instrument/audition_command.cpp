// melo instrument audition FILE.TMB [-o OUT.wav] [--notes NOTES] [--octave N] [--watch]
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "instrument/instrument_file.h"
#include "melo/arguments.h"
#include "melo/audio_output.h"
#include "melo/instrument/audition.h"
#include "melo/instrument/instrument_command.h"
#include "melo/performance.h"
#include "platform/file_watcher.h"
#include "platform/keyboard.h"
#include "platform/stop_request.h"

namespace melo {

namespace {

constexpr std::string_view kUsage =
    "usage: melo instrument audition FILE.TMB [-o OUT.wav|OUT.flac] [--notes NOTES] [--octave N]\n"
    "                                [--tempo BPM] [--velocity V] [--watch]\n";
constexpr std::string_view kDetails =
    "Plays the instrument on a phrase through the software FM driver, as melo play\n"
    "plays a score: to the audio device, or what ORKPLAY names, or the file of -o.\n\n"
    "  --notes NOTES   the phrase in the score's notation, degrees of C major\n"
    "                  (default \"1 3 5 +1--\": C, E, G and a held C an octave up)\n"
    "  --octave N      the octave of degree 1 at the start, 0 to 7 (default 3,\n"
    "                  middle C)\n"
    "  --tempo BPM     45 to 240 (default 120)\n"
    "  --velocity V    1 to 127 (default 127: the instrument's own levels)\n"
    "  --watch         replay whenever the file is saved, until a key or Ctrl-C;\n"
    "                  with -o the file holds each playing after the one before\n";

// Milliseconds between two looks at the keyboard and the playing status.
constexpr int kPollMs = 5;

// An absent option is a success that leaves value alone, so the phrase's default stands. Only the
// form is checked here: --tempo 300 passes and is refused later by phrase_error, while -1 fails on
// its sign. The limit of four digits also keeps std::stoi from throwing.
bool number_option(const ParsedArguments& p, std::string_view name, int& value) {
    const auto it = p.options.find(name);
    if (it == p.options.end()) return true;
    const std::string& text = it->second;
    if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = std::stoi(text);
    return true;
}

// The module of the file's current bytes, with the compiler's messages
// printed; empty when it cannot be had.
std::vector<uint8_t> module_of(const std::string& path, const AuditionPhrase& phrase) {
    instrument::InstrumentFile file;
    std::string error;
    if (!load_instrument_file(path, file, error)) {
        std::fprintf(stderr, "melo instrument audition: %s\n", error.c_str());
        return {};
    }
    AuditionModule made = compile_audition(instrument::file_bytes(file), phrase);
    for (const std::string& m : made.messages)
        std::fprintf(stderr, "melo instrument audition: --notes: %s\n", m.c_str());
    // A member of a local object is not moved on return by itself; without std::move the module
    // would be copied.
    return std::move(made.module);
}

// Plays `module` from its start on the open output.
bool start(AudioOutput& output, const std::vector<uint8_t>& module, std::unique_ptr<Performance>& playing,
           std::atomic<uint8_t>& status) {
    // The next performance is prepared on its own, so that when preparing fails the one now
    // playing is left as it was.
    auto next = std::make_unique<Performance>();
    std::string error;
    if (!prepare_performance(module, 0, *next, error)) {
        std::fprintf(stderr, "melo instrument audition: %s\n", error.c_str());
        return false;
    }
    // Both callers poll this variable and take 0 as the end of the music, so the driver is given
    // it before the music starts.
    output.driver->set_status_address(&status);
    start_performance(*output.driver, *next);
    // The assignment destroys the performance played before, so it has to come after the driver
    // has been started on the new one.
    playing = std::move(next);
    return true;
}

// Once, to the device or the file, until the end or a key.
int play_once(const std::string& output_path, const std::vector<uint8_t>& module) {
    AudioOutput output;
    std::string error;
    if (!open_audio_output(output_path, output, error)) {
        std::fprintf(stderr, "melo instrument audition: %s\n", error.c_str());
        return kExitFailure;
    }
    std::unique_ptr<Performance> playing;
    std::atomic<uint8_t> status{0};
    if (!start(output, module, playing, status)) return kExitFailure;
    melodine::TerminalKeyboard keyboard(0);
    // With a driver that does not run in real time the loop is skipped, keys are not looked at,
    // and control goes straight to finish_audio_output.
    while (status.load() != 0 && output.driver->realtime()) {
        if (keyboard.key_peek() != 0) {
            // The peek leaves the key in the input; reading it keeps it from reaching whatever
            // reads the terminal next.
            keyboard.key_read();
            output.driver->stop_music();
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    }
    if (!finish_audio_output(output, error)) {
        std::fprintf(stderr, "melo instrument audition: %s\n", error.c_str());
        return kExitFailure;
    }
    return kExitOk;
}

// With --watch: the phrase again after each save of the file, on one
// output (a file then holds every playing, one after another).
int watch_file(const std::string& path, const std::string& output_path, const AuditionPhrase& phrase) {
    // Set up before the output is opened, so that Ctrl-C ends the loop below through
    // stop_requested and the output is still finished properly.
    platform::catch_stop_signals();
    std::unique_ptr<platform::FileWatcher> watcher = platform::make_file_watcher();
    // The watch begins before the file is first read, so that a save made while the first phrase
    // is being compiled can be noticed.
    if (!watcher || !watcher->watch(path)) {
        std::fprintf(stderr, "melo instrument audition: %s: cannot watch the file for saves\n", path.c_str());
        return kExitFailure;
    }
    AudioOutput output;
    std::string error;
    if (!open_audio_output(output_path, output, error)) {
        std::fprintf(stderr, "melo instrument audition: %s\n", error.c_str());
        return kExitFailure;
    }
    std::fprintf(stderr, "melo instrument audition: watching %s; any key or Ctrl-C stops\n", path.c_str());
    std::unique_ptr<Performance> playing;
    std::atomic<uint8_t> status{0};
    const std::vector<uint8_t> first = module_of(path, phrase);
    // A file that cannot be loaded or compiled at the start does not end the command: waiting is
    // set, and the loop goes on until a save brings a usable one. The order of the two tests keeps
    // start from being given an empty module.
    bool waiting = first.empty() || !start(output, first, playing, status);
    melodine::TerminalKeyboard keyboard(0);
    while (!platform::stop_requested()) {
        if (keyboard.key_peek() != 0) {
            keyboard.key_read();
            break;
        }
        // The status stays 0 once the phrase has ended, so waiting makes sure that the message
        // comes once for each playing and not on every round.
        if (!waiting && status.load() == 0) {
            waiting = true;
            std::fprintf(stderr, "melo instrument audition: %s: played; waiting for a save\n", path.c_str());
        }
        // This wait is also the loop's pause: without a save it comes back after kPollMs, and the
        // stop request, the key and the status are looked at again.
        if (!watcher->wait(kPollMs)) continue;
        watcher->watch(path);  // a save by rename replaces the file watched
        const std::vector<uint8_t> module = module_of(path, phrase);
        // After a save that does not compile or cannot be started, the phrase already sounding
        // plays on and waiting keeps its value.
        if (module.empty() || !start(output, module, playing, status)) continue;
        waiting = false;
        std::fprintf(stderr, "melo instrument audition: %s: saved; playing it again\n", path.c_str());
    }
    if (output.driver) output.driver->stop_music();
    // Reached after a key as well as after Ctrl-C, so a file given with -o is completed in both
    // cases.
    if (!finish_audio_output(output, error)) {
        std::fprintf(stderr, "melo instrument audition: %s\n", error.c_str());
        return kExitFailure;
    }
    return kExitOk;
}

}  // namespace

int run_instrument_audition(const Arguments& args) {
    const ParsedArguments p = parse_arguments(args, {{"-o", true},
                                                     {"--output", true},
                                                     {"--notes", true},
                                                     {"--octave", true},
                                                     {"--tempo", true},
                                                     {"--velocity", true},
                                                     {"--watch"}});
    if (p.help) return print_help(kUsage, kDetails);
    const auto usage = [](const std::string& m) { return usage_error("instrument audition", kUsage, m); };
    if (!p.error.empty()) return usage(p.error);
    if (p.operands.size() != 1) return usage("give one instrument file");
    AuditionPhrase phrase;
    if (p.has("--notes")) phrase.notes = p.options.at("--notes");
    if (!number_option(p, "--octave", phrase.octave)) return usage("--octave takes a number, 0 to 7");
    if (!number_option(p, "--tempo", phrase.tempo)) return usage("--tempo takes a number, 45 to 240");
    if (!number_option(p, "--velocity", phrase.velocity)) return usage("--velocity takes a number, 1 to 127");
    // All values are checked before the instrument is read or an output opened, so a wrong command
    // line leaves no file behind.
    if (const std::string why = phrase_error(phrase); !why.empty()) return usage(why);
    std::string output = p.has("-o") ? p.options.at("-o") : "";
    // When both spellings are given, --output wins whatever their order. An empty path stands for
    // no file named.
    if (p.has("--output")) output = p.options.at("--output");

    const std::string& path = p.operands[0];
    if (p.has("--watch")) return watch_file(path, output, phrase);
    // Compiled before play_once opens the output, so a broken instrument or phrase does not create
    // or replace the file of -o.
    const std::vector<uint8_t> module = module_of(path, phrase);
    if (module.empty()) return kExitFailure;
    return play_once(output, module);
}

}  // namespace melo
