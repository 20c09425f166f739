// ork2mid FILE.ORK OUT.mid
//
// Exports a module as a Standard MIDI File (format 1, one track per channel
// that carries events). Status 0 on success, 1 when the module cannot be
// read or the file cannot be written, 2 for a wrong command line.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "modules/midi_export.h"
#include "modules/module_listing.h"
#include "modules/module_reader.h"

namespace {

constexpr const char* kUsage = "usage: ork2mid FILE.ORK OUT.mid\n";

int fail(const std::string& message) {
    std::fprintf(stderr, "ork2mid: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> names;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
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

    std::vector<uint8_t> bytes;
    fm::OrkModule module;
    std::string error;
    if (!fm::read_file_bytes(in, bytes, error)) return fail(error);
    if (!fm::parse_module(bytes, module, error)) return fail(in + ": " + error);
    fm::MidiFile midi;
    if (!fm::export_midi(module, midi, error)) return fail(in + ": " + error);
    for (const std::string& w : midi.warnings)
        std::fprintf(stderr, "ork2mid: %s: warning: %s\n", in.c_str(), w.c_str());

    std::ofstream file(out, std::ios::binary);
    file.write(reinterpret_cast<const char*>(midi.bytes.data()),
               static_cast<std::streamsize>(midi.bytes.size()));
    file.close();
    if (!file) {
        std::remove(out.c_str());
        return fail(out + ": cannot write");
    }
    return 0;
}
