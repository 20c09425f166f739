#include "melo/export/score_parts.h"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace melo {

int drum_note(int module_channel) {
    static const int kNotes[5] = {36, 38, 45, 49, 42};
    return module_channel >= 11 && module_channel <= 15 ? kNotes[module_channel - 11] : -1;
}

PercussionTimes::PercussionTimes(const melodine::ScoreMusic& music) {
    for (const melodine::ScoreChange& c : music.changes)
        if (c.kind == melodine::ScoreChange::Kind::mode) switches_.emplace_back(c.time, c.value == 1);
}

bool PercussionTimes::on_at(uint64_t time) const {
    // The changes come in the order of their time: the last switch at or
    // before `time` is the one before the first after it.
    const auto after =
        std::upper_bound(switches_.begin(), switches_.end(), time,
                         [](uint64_t t, const std::pair<uint64_t, bool>& s) { return t < s.first; });
    return after != switches_.begin() && std::prev(after)->second;
}

int PercussionTimes::drum_of(const melodine::ScoreNote& note) const {
    const int drum = drum_note(note.channel);
    return drum >= 0 && on_at(note.start) ? drum : -1;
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
