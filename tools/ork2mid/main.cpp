// ork2mid FILE.ORK OUT.mid
//
// Exports a module as a Standard MIDI File (format 1, one track per channel
// that carries events). Status 0 on success, 1 when the module cannot be
// read or the file cannot be written, 2 for a wrong command line.
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "modules/midi_export.h"
#include "modules/module_listing.h"
#include "modules/module_reader.h"
#include "platform/output_file.h"
#include "platform/standard_output.h"

namespace {

constexpr const char* kUsage = "usage: ork2mid FILE.ORK OUT.mid\n";

std::string g_module;  // for a message when memory runs out

int fail(const std::string& message) {
    std::fprintf(stderr, "ork2mid: %s\n", message.c_str());
    return 1;
}

int run(int argc, char** argv) {
    std::vector<std::string> names;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return melodine::finish_standard_output("ork2mid") ? 0 : 1;
        }
        if (arg.size() > 1 && arg[0] == '-') {
            std::fputs(kUsage, stderr);
            return 2;
        }
        names.push_back(arg);
    }
    if (names.size() != 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string& in = names[0];
    const std::string& out = names[1];
    g_module = in;
    if (melodine::same_file(in, out)) return fail(out + ": is the module being read; it is not overwritten");

    std::vector<uint8_t> bytes;
    fm::OrkModule module;
    std::string error;
    if (!fm::read_file_bytes(in, bytes, error)) return fail(error);
    if (!fm::parse_module(bytes, module, error)) return fail(in + ": " + error);
    fm::MidiFile midi;
    if (!fm::export_midi(module, midi, error)) return fail(in + ": " + error);
    for (const std::string& w : midi.warnings)
        std::fprintf(stderr, "ork2mid: %s: warning: %s\n", in.c_str(), w.c_str());

    // Written beside the target and put in place when complete: a failure
    // leaves whatever was at `out` as it was.
    if (!melodine::write_whole_file(out, midi.bytes.data(), midi.bytes.size(), error)) return fail(error);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    melodine::hold_standard_streams();
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        return fail(g_module.empty() ? "out of memory" : g_module + ": out of memory");
    }
}
