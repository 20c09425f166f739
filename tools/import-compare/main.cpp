// import-compare SONG.mid SONG.ORK
//
// Compares the notes of the module compiled from `melo import SONG.mid`
// with the MIDI file's onsets on the import's grid (the import is made
// again, here, for its grid, its tempo switches and its reference notes): a note is kept when its pitch (for
// a drum, its percussion sound) starts at its moment; the same pitch at the same moment counts once. Prints
// one line:
//   notes-in distinct kept dropped-for-polyphony merged kept-percent
//   notes-out-reported notes-in-module
// (the last two must be equal: the report counts what the module holds).
//
// import-compare --seconds ORIGINAL.mid OTHER
// compares by the clock instead, for any route from a MIDI file to music:
// OTHER is a module or another MIDI file. Both are lined up at their first
// onset; a distinct onset (pitch, time) of the original is kept when the
// other has the same pitch within 100 ms. Prints:
//   distinct kept kept-percent mean-error-ms largest-error-ms
// Status 0 when compared, 1 when a file cannot be read or the module
// is damaged, 2 for a wrong command line.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "importers/midi/drum_map.h"
#include "importers/midi/midi_import.h"
#include "importers/midi/smf_reader.h"
#include "modules/module_notes.h"
#include "modules/module_reader.h"

namespace {

constexpr const char* kUsage =
    "usage: import-compare SONG.mid SONG.ORK\n       import-compare --seconds ORIGINAL.mid OTHER.(ORK|mid)\n";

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

struct Timed {
    double seconds;
    int pitch;
};

// A MIDI file's onsets by the clock, through its tempo map.
std::vector<Timed> midi_onsets(const midi_import::MidiSong& song) {
    std::vector<Timed> out;
    for (const midi_import::MidiNote& n : song.notes) {
        double t = 0;
        uint32_t at = 0, usec = 500000;
        for (const midi_import::TempoChange& c : song.tempos) {
            if (c.tick >= n.on) break;
            t += static_cast<double>(c.tick - at) * usec / 1e6 / song.division;
            at = c.tick, usec = c.usec_per_quarter;
        }
        t += static_cast<double>(n.on - at) * usec / 1e6 / song.division;
        out.push_back({t, n.key});
    }
    return out;
}

int compare_seconds(const std::string& original_path, const std::string& other_path) {
    std::string original, other;
    if (!read(original_path, original)) return fail(original_path + ": cannot read the file");
    if (!read(other_path, other)) return fail(other_path + ": cannot read the file");
    std::string error;
    midi_import::MidiSong song;
    if (!midi_import::read_smf({reinterpret_cast<const uint8_t*>(original.data()), original.size()}, song,
                               error))
        return fail(original_path + ": " + error);
    std::vector<Timed> want = midi_onsets(song), got;
    if (other.rfind("ORKA", 0) == 0) {
        fm::OrkModule module;
        if (!fm::parse_module({other.begin(), other.end()}, module, error))
            return fail(other_path + ": " + error);
        fm::EventReader reader(module.music.data(), module.music.size());
        fm::Event e;
        while (reader.next(e) == fm::EventReader::Result::event && e.kind != fm::Event::Kind::end_of_track)
            if (e.kind == fm::Event::Kind::note_on && e.data2 > 0)
                got.push_back({static_cast<double>(e.tick) / module.ticks_per_second, e.data1});
    } else {
        midi_import::MidiSong second;
        if (!midi_import::read_smf({reinterpret_cast<const uint8_t*>(other.data()), other.size()}, second,
                                   error))
            return fail(other_path + ": " + error);
        got = midi_onsets(second);
    }
    auto by_time = [](const Timed& a, const Timed& b) {
        return a.seconds < b.seconds || (a.seconds == b.seconds && a.pitch < b.pitch);
    };
    std::sort(want.begin(), want.end(), by_time);
    std::sort(got.begin(), got.end(), by_time);
    // Distinct onsets: the same pitch within a millisecond counts once.
    std::vector<Timed> distinct;
    for (const Timed& w : want) {
        bool seen = false;
        for (auto it = distinct.rbegin(); it != distinct.rend() && w.seconds - it->seconds < 0.001; ++it)
            seen |= it->pitch == w.pitch;
        if (!seen) distinct.push_back(w);
    }
    const double shift =
        (got.empty() || distinct.empty()) ? 0 : got.front().seconds - distinct.front().seconds;
    std::vector<bool> used(got.size(), false);
    std::size_t kept = 0;
    double total = 0, largest = 0;
    std::size_t from = 0;
    for (const Timed& w : distinct) {
        const double t = w.seconds + shift;
        while (from < got.size() && got[from].seconds < t - 0.1) ++from;
        std::size_t best = got.size();
        for (std::size_t i = from; i < got.size() && got[i].seconds <= t + 0.1; ++i)
            if (!used[i] && got[i].pitch == w.pitch &&
                (best == got.size() || std::fabs(got[i].seconds - t) < std::fabs(got[best].seconds - t)))
                best = i;
        if (best == got.size()) continue;
        used[best] = true;
        ++kept;
        const double err = std::fabs(got[best].seconds - t) * 1000;
        total += err;
        largest = std::max(largest, err);
    }
    std::printf(
        "%zu %zu %.1f %.1f %.1f\n", distinct.size(), kept,
        distinct.empty() ? 100.0 : 100.0 * static_cast<double>(kept) / static_cast<double>(distinct.size()),
        kept ? total / static_cast<double>(kept) : 0.0, largest);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc == 4 && std::string(argv[1]) == "--seconds") return compare_seconds(argv[2], argv[3]);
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
        "%zu %zu %zu %zu %zu %.1f %zu %zu\n", report.notes_in, wanted.size(), kept, report.dropped_polyphony,
        report.notes_in - wanted.size(),
        wanted.empty() ? 100.0 : 100.0 * static_cast<double>(kept) / static_cast<double>(wanted.size()),
        report.notes_out, notes.size());
    return 0;
}
