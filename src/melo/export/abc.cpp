#include "melo/export/abc.h"

#include <array>
#include <map>
#include <numeric>

#include "melo/export/score_text.h"

namespace melo::notation {

namespace {

constexpr uint32_t kUnitLength = kDivisions / 2;  // L:1/8

// Where each drum is drawn, and so the note its drum map names.
struct DrumPlace {
    int note;
    char step;
    int octave;
};
constexpr DrumPlace kDrumPlaces[] = {{36, 'F', 4}, {38, 'C', 5}, {45, 'A', 4}, {49, 'A', 5}, {42, 'G', 5}};

DrumPlace drum_place(int note) {
    for (const DrumPlace& d : kDrumPlaces)
        if (d.note == note) return d;
    return kDrumPlaces[1];
}

std::string key_name(int sharps) {
    static const char* kMajor[15] = {"Cb", "Gb", "Db", "Ab", "Eb", "Bb", "F", "C",
                                     "G",  "D",  "A",  "E",  "B",  "F#", "C#"};
    return kMajor[std::clamp(sharps, -7, 7) + 7];
}

// A length in units of L:, "" for one, "3/2" for one and a half.
std::string length_text(uint32_t divisions) {
    uint32_t num = divisions, den = kUnitLength;
    const uint32_t g = std::gcd(num, den);
    num /= g, den /= g;
    if (den == 1) return num == 1 ? "" : std::to_string(num);
    if (num == 1) return den == 2 ? "/" : "/" + std::to_string(den);
    return std::to_string(num) + "/" + std::to_string(den);
}

std::string letter(char step, int octave) {
    std::string s;
    if (octave >= 5) {
        s += static_cast<char>(step - 'A' + 'a');
        s.append(static_cast<std::size_t>(octave - 5), '\'');
    } else {
        s += step;
        s.append(static_cast<std::size_t>(std::max(0, 4 - octave)), ',');
    }
    return s;
}

// The accidentals of a bar as both readings of ABC see them: one letter in
// every octave (abc2midi) and one note in its own octave (the standard).
class BarAccidentals {
public:
    explicit BarAccidentals(int key) : key_(key) {}
    std::string mark(const SpeltPitch& p) {
        const int by_letter = letters_.count(p.step) ? letters_[p.step] : key_alter(p.step, key_);
        const auto note = std::pair{p.step, p.octave};
        const int by_note = notes_.count(note) ? notes_[note] : key_alter(p.step, key_);
        if (by_letter == p.alter && by_note == p.alter) return "";
        letters_[p.step] = p.alter;
        notes_[note] = p.alter;
        return p.alter > 0 ? "^" : p.alter < 0 ? "_" : "=";
    }

private:
    int key_;
    std::map<char, int> letters_;
    std::map<std::pair<char, int>, int> notes_;
};

std::string tone_text(const Part& part, const Tone& t, BarAccidentals& bar, int key) {
    if (part.percussion) {
        const DrumPlace d = drum_place(t.pitch);
        return letter(d.step, d.octave);
    }
    // Under treble-8 the notes are written an octave above their sound.
    const SpeltPitch p = spell(t.pitch + (part.clef == Clef::treble_8vb ? 12 : 0), key);
    return bar.mark(p) + letter(p.step, p.octave);
}

std::string written_text(const Part& part, const Written& w, BarAccidentals& bar, int key, bool hidden) {
    std::string s;
    if (w.tuplet_start) s += "(3:2:" + std::to_string(w.tuplet_size);
    const uint32_t shown = w.value.triplet ? w.duration * 3 / 2 : w.duration;
    if (w.tones.empty()) return s + (hidden ? "x" : "z") + length_text(shown);
    if (w.tones.size() > 1) s += '[';
    for (const Tone& t : w.tones) s += tone_text(part, t, bar, key);
    if (w.tones.size() > 1) s += ']';
    s += length_text(shown);
    if (w.tie_start) s += '-';
    return s;
}

std::string tempo_field(int bpm) { return "Q:1/4=" + std::to_string(bpm); }

std::string clef_name(Clef c) {
    switch (c) {
        case Clef::bass: return "bass";
        case Clef::treble_8vb: return "treble-8";
        case Clef::percussion: return "perc";
        default: return "treble";
    }
}

// One voice of the tune: a part's lane, four measures to a line.
void write_voice(std::string& out, const NotationScore& s, const Part& part, std::size_t lane,
                 const std::string& id, bool top) {
    const bool named = lane == 0;
    out += "V:" + id + " name=\"" + (named ? utf8_text(part.name) : "") + "\" clef=" + clef_name(part.clef) +
           "\n";
    if (part.percussion) {
        out += "%%MIDI channel 10\n";
        for (const int d : part.drums) {
            const DrumPlace p = drum_place(d);
            out += "%%MIDI drummap " + letter(p.step, p.octave) + " " + std::to_string(d) + "\n";
        }
    }
    for (std::size_t mi = 0; mi < s.measures.size(); ++mi) {
        const Measure& m = s.measures[mi];
        if (mi > 0 && m.time)
            out += "[M:" + std::to_string(m.time->first) + "/" + std::to_string(m.time->second) + "]";
        if (mi > 0 && m.key) out += "[K:" + key_name(*m.key) + "]";
        const PartMeasure& pm = part.measures[mi];
        std::size_t d = 0;
        BarAccidentals bar(m.key_in_force);
        if (lane >= pm.lanes.size() || pm.lanes[lane].empty()) {
            out += "x" + length_text(m.length);
        } else {
            for (const Written& w : pm.lanes[lane]) {
                while (top && d < pm.directions.size() && pm.directions[d].offset <= w.offset) {
                    if (pm.directions[d].kind == Direction::Kind::tempo && (mi > 0 || w.offset > 0))
                        out += "[" + tempo_field(pm.directions[d].value) + "]";
                    ++d;
                }
                out += written_text(part, w, bar, m.key_in_force, lane > 0);
                // Notes under one beam stand together.
                if (w.beam != Written::Beam::begin && w.beam != Written::Beam::more) out += ' ';
            }
            if (out.back() == ' ') out.pop_back();
        }
        const bool last = mi + 1 == s.measures.size();
        out += last ? "|]\n" : mi % 4 == 3 ? "|\n" : "|";
    }
    if (out.back() != '\n') out += '\n';
}

}  // namespace

std::string write_abc(const NotationScore& s) {
    std::string out = "X:1\n";
    out += "T:" + utf8_text(s.title.empty() ? std::string("Untitled") : s.title) + "\n";
    if (!s.composer.empty()) out += "C:" + utf8_text(s.composer) + "\n";
    if (!s.remark.empty()) out += "N:" + utf8_text(s.remark) + "\n";
    const Measure& first = s.measures.front();
    const auto time = first.time.value_or(std::pair{4, 4});
    out += "M:" + std::to_string(time.first) + "/" + std::to_string(time.second) + "\n";
    out += "L:1/8\n";
    int tempo = s.tempo;
    if (!s.parts.empty())
        for (const Direction& d : s.parts.front().measures.front().directions)
            if (d.kind == Direction::Kind::tempo && d.offset == 0) tempo = d.value;
    out += tempo_field(tempo) + "\n";
    out += "%%score";
    for (std::size_t p = 0; p < s.parts.size(); ++p)
        for (std::size_t l = 0; l < std::max<std::size_t>(s.parts[p].measures.front().lanes.size(), 1); ++l)
            out += (l == 0 ? " (" : " ") + s.parts[p].id + (l == 0 ? "" : "L" + std::to_string(l + 1)) +
                   (l + 1 == s.parts[p].measures.front().lanes.size() ||
                            s.parts[p].measures.front().lanes.empty()
                        ? ")"
                        : "");
    out += "\n";
    out += "%%MIDI chordattack 0\n";  // the drums of a chord strike together
    out += "K:" + key_name(first.key.value_or(0)) + "\n";
    for (std::size_t p = 0; p < s.parts.size(); ++p) {
        const Part& part = s.parts[p];
        const std::size_t lanes = std::max<std::size_t>(part.measures.front().lanes.size(), 1);
        for (std::size_t l = 0; l < lanes; ++l)
            write_voice(out, s, part, l, part.id + (l == 0 ? "" : "L" + std::to_string(l + 1)),
                        p == 0 && l == 0);
    }
    return out;
}

}  // namespace melo::notation
