// import-compare SONG.mid SONG.ORK
//
// Compares the notes of the module compiled from `melo import SONG.mid`
// with the MIDI file's onsets on the import's grid (the import is made
// again, here, for its grid, its tempo switches and its reference notes): a note is kept when its pitch (for
// a drum, its percussion sound) starts at its moment; the same pitch at the same moment counts once. Prints
// one line:
//   notes-in distinct kept dropped-for-polyphony merged kept-percent
// Status 0 when compared, 1 when a file cannot be read or the module
// is damaged, 2 for a wrong command line.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "importers/midi/drum_map.h"
#include "importers/midi/midi_import.h"
#include "modules/module_notes.h"
#include "modules/module_reader.h"

namespace {

constexpr const char* kUsage = "usage: import-compare SONG.mid SONG.ORK\n";

bool read(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

int fail(const std::string& message) {
    std::fprintf(stderr, "import-compare: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc != 3) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string midi_path = argv[1], module_path = argv[2];
    std::string midi;
    if (!read(midi_path, midi)) return fail(midi_path + ": cannot read the file");

    midi_import::ImportResult imported;
    std::string error;
    const auto* bytes = reinterpret_cast<const uint8_t*>(midi.data());
    if (!midi_import::import_midi({bytes, midi.size()}, {}, imported, error))
        return fail(midi_path + ": " + error);

    std::string module_bytes;
    if (!read(module_path, module_bytes)) return fail(module_path + ": cannot read the file");
    fm::OrkModule module;
    if (!fm::parse_module({module_bytes.begin(), module_bytes.end()}, module, error))
        return fail(module_path + ": " + error);
    std::vector<fm::TempoSegment> segments;
    for (const midi_import::TempoMark& t : imported.tempos) segments.push_back({t.start, t.tempo});
    const bool percussion = imported.report.percussion;
    std::vector<fm::ModuleNote> notes;
    if (!fm::module_notes(module, segments, 20, notes, error)) return fail(module_path + ": " + error);

    std::set<std::tuple<uint64_t, int, bool>> sounded;  // start, pitch or drum, drum
    for (const fm::ModuleNote& n : notes) {
        const bool drum = percussion && n.channel >= midi_import::kFirstDrumChannel;
        sounded.insert({n.start, drum ? n.channel - midi_import::kFirstDrumChannel : n.pitch, drum});
    }
    std::set<std::tuple<uint64_t, int, bool>> wanted;
    // In melody mode the drums play their own keys as melodic notes.
    for (const midi_import::ReferenceNote& r : imported.reference) {
        const bool drum = r.drum && percussion;
        wanted.insert({r.start, drum ? static_cast<int>(midi_import::drum_for_key(r.key)) : r.key, drum});
    }
    std::size_t kept = 0;
    for (const auto& w : wanted) kept += sounded.count(w);
    const auto& report = imported.report;
    std::printf(
        "%zu %zu %zu %zu %zu %.1f\n", report.notes_in, wanted.size(), kept, report.dropped_polyphony,
        report.notes_in - wanted.size(),
        wanted.empty() ? 100.0 : 100.0 * static_cast<double>(kept) / static_cast<double>(wanted.size()));
    return 0;
}
