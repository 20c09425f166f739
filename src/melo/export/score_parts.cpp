#include "melo/export/score_parts.h"

#include <cctype>

namespace melo {

bool percussion_at(const melodine::ScoreMusic& m, uint64_t time) {
    bool on = false;
    for (const melodine::ScoreChange& c : m.changes) {
        if (c.time > time) break;
        if (c.kind == melodine::ScoreChange::Kind::mode) on = c.value == 1;
    }
    return on;
}

int drum_note(int module_channel) {
    static const int kNotes[5] = {36, 38, 45, 49, 42};
    return module_channel >= 11 && module_channel <= 15 ? kNotes[module_channel - 11] : -1;
}

int drum_of(const melodine::ScoreMusic& music, const melodine::ScoreNote& note) {
    const int drum = drum_note(note.channel);
    return drum >= 0 && percussion_at(music, note.start) ? drum : -1;
}

int key_sharps(int offset, const std::string& text) {
    // By semitones above C: C, Db, D, Eb, E, F, F#, G, Ab, A, Bb, B.
    static const int kSharps[12] = {0, -5, 2, -3, 4, -1, 6, 1, -4, 3, -2, 5};
    int sharps = kSharps[((offset - 3) % 12 + 12) % 12];
    if (!text.empty() && text[0] == '#' && sharps < 0 && sharps + 12 <= 7) sharps += 12;
    if (!text.empty() && text[0] == '@' && sharps > 0 && sharps - 12 >= -7) sharps -= 12;
    return sharps;
}

std::string instrument_name(const std::string& written) {
    std::string name = written;
    const std::size_t slash = name.find_last_of("/\\:");
    if (slash != std::string::npos) name.erase(0, slash + 1);
    const std::size_t dot = name.find('.');
    if (dot != std::string::npos) name.erase(dot);
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

std::string voice_track_name(int voice, const std::string& instrument) {
    std::string name = "M" + std::to_string(voice + 1);
    const std::string ins = instrument_name(instrument);
    if (!ins.empty()) name += " " + ins;
    return name;
}

}  // namespace melo
