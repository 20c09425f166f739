/*
 * Writes a notation score as ABC text, either as one tune or cut into systems of a few measures
 * each. Both entry points go through write_tune, which writes the header and then runs one
 * VoiceWriter for each lane of each part, all appending to the same AbcText. Besides the text,
 * that object collects the byte range of every written tone, so nothing may be inserted into text
 * already written, or the ranges would point at the wrong place.
 */
#include "melo/export/abc.h"

#include <algorithm>
#include <array>
#include <map>
#include <numeric>

#include "melo/export/score_text.h"

namespace melo::notation {

namespace {

// Must agree with the L: field in write_tune's header, because length_text counts every length in
// this unit.
constexpr uint32_t kUnitLength = kDivisions / 2;  // L:1/8

// Where each drum is drawn, and so the note its drum map names.
struct DrumPlace {
    int note;
    char step;
    int octave;
};
constexpr DrumPlace kDrumPlaces[] = {{36, 'F', 4}, {38, 'C', 5}, {45, 'A', 4}, {49, 'A', 5}, {42, 'G', 5}};

// A note that is not in the table takes the place of its second entry, so there is a letter for
// every drum.
DrumPlace drum_place(int note) {
    for (const DrumPlace& d : kDrumPlaces)
        if (d.note == note) return d;
    return kDrumPlaces[1];
}

// The index is the number of sharps plus 7, flats counting as negative: 0 gives C, 2 gives D and
// -1 gives F. Numbers beyond seven are clamped to the ends of the table.
std::string key_name(int sharps) {
    static const char* kMajor[15] = {"Cb", "Gb", "Db", "Ab", "Eb", "Bb", "F", "C",
                                     "G",  "D",  "A",  "E",  "B",  "F#", "C#"};
    return kMajor[std::clamp(sharps, -7, 7) + 7];
}

// A length in units of L:, "" for one, "3/2" for one and a half.
std::string length_text(uint32_t divisions) {
    uint32_t num = divisions, den = kUnitLength;
    // Lowest terms decide the form: two units reduce to 2 over 1 and print as 2, half a unit
    // prints as a bare slash, and a quarter of a unit as /4.
    const uint32_t g = std::gcd(num, den);
    num /= g, den /= g;
    if (den == 1) return num == 1 ? "" : std::to_string(num);
    if (num == 1) return den == 2 ? "/" : "/" + std::to_string(den);
    return std::to_string(num) + "/" + std::to_string(den);
}

// Octave 4 is the bare capital and octave 5 the small letter. Each octave beyond adds one mark, so
// C in octave 6 is c with one apostrophe and in octave 3 it is C with one comma.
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
    // A mark is left out only when both readings already give the right pitch. In C major, F sharp
    // in octave 4 gets ^; a natural F in octave 5 then gets =, since by letter F is still sharp
    // although that octave was never altered.
    std::string mark(const SpeltPitch& p) {
        const int by_letter = letters_.contains(p.step) ? letters_[p.step] : key_alter(p.step, key_);
        const auto note = std::pair{p.step, p.octave};
        const int by_note = notes_.contains(note) ? notes_[note] : key_alter(p.step, key_);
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
    // Calling mark also updates the bar's state, so tones must pass through here once each and in
    // the order they are written.
    return bar.mark(p) + letter(p.step, p.octave);
}

std::string written_text(const Part& part, const Written& w, BarAccidentals& bar, int key, bool hidden) {
    std::string s;
    if (w.tuplet_start) s += "(3:2:" + std::to_string(w.tuplet_size);
    // Under the (3:2 prefix a reader shortens notes to two thirds, so the length is first raised
    // by half: a triplet note lasting two thirds of a unit is written as one full unit.
    const uint32_t shown = w.value.triplet ? w.duration * 3 / 2 : w.duration;
    // Rests in the extra lanes are the invisible x, so that lanes sharing a staff do not pile up
    // rests.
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

// The first lane keeps the part's id and the second adds L2. The %%score line and the V: fields
// both take their names from here, and they have to match.
std::string voice_id(const Part& part, std::size_t lane) {
    return part.id + (lane == 0 ? "" : "L" + std::to_string(lane + 1));
}

// The first measure alone decides how many voices the part gets, with one as the minimum. The part
// must have at least one measure.
std::size_t lane_count(const Part& part) {
    return std::max<std::size_t>(part.measures.front().lanes.size(), 1);
}

// Measures [first, last) of one voice: a part's lane, `per_line` measures to
// a line (0: all on one).
class VoiceWriter {
public:
    VoiceWriter(const NotationScore& s, const Part& part, std::size_t lane, AbcText& out)
        : s_(s), part_(part), lane_(lane), out_(out) {}

    void write(std::size_t first, std::size_t last, std::size_t per_line, bool top) {
        std::string& text = out_.text;
        // A system after the first names its voices short, as a score does.
        std::string name = lane_ > 0 ? "" : utf8_text(part_.name);
        if (first > 0 && name.find(' ') != std::string::npos) name.resize(name.find(' '));
        text += "V:" + voice_id(part_, lane_) + " name=\"" + name + "\" clef=" + clef_name(part_.clef) + "\n";
        // The part's program counts from 1 and the directive from 0, so 41 is written as 40; a
        // program of 0 writes no line.
        if (part_.program > 0) text += "%%MIDI program " + std::to_string(part_.program - 1) + "\n";
        if (part_.percussion) {
            text += "%%MIDI channel 10\n";
            for (const int d : part_.drums) {
                const DrumPlace p = drum_place(d);
                text += "%%MIDI drummap " + letter(p.step, p.octave) + " " + std::to_string(d) + "\n";
            }
        }
        for (std::size_t mi = first; mi < last; ++mi) {
            // The first measure gets no inline M: or K:, because the tune's header already states
            // both.
            measure(mi, mi > first, top);
            const bool end = mi + 1 == s_.measures.size();
            text += end ? "|]" : "|";
            // With four to a line, the break falls after offsets 3, 7 and so on from first. The
            // last measure always ends its line, so the next V: starts on a new one.
            if (end || mi + 1 == last || (per_line > 0 && (mi - first) % per_line == per_line - 1))
                text += '\n';
        }
    }

private:
    void measure(std::size_t mi, bool inline_fields, bool top) {
        std::string& text = out_.text;
        const Measure& m = s_.measures[mi];
        if (inline_fields && m.time)
            text += "[M:" + std::to_string(m.time->first) + "/" + std::to_string(m.time->second) + "]";
        if (inline_fields && m.key) text += "[K:" + key_name(*m.key) + "]";
        const PartMeasure& pm = part_.measures[mi];
        // A lane with nothing in this measure still fills its whole length with an invisible rest,
        // which keeps the voices aligned.
        if (lane_ >= pm.lanes.size() || pm.lanes[lane_].empty()) {
            text += "x" + length_text(m.length);
            return;
        }
        BarAccidentals bar(m.key_in_force);
        std::size_t d = 0;
        for (const Written& w : pm.lanes[lane_]) {
            // Tempo changes due by this note's offset go in ahead of it. The one at the very start
            // of the score is skipped, as the header's Q: carries it.
            while (top && d < pm.directions.size() && pm.directions[d].offset <= w.offset) {
                if (pm.directions[d].kind == Direction::Kind::tempo && (mi > 0 || w.offset > 0))
                    text += "[" + tempo_field(pm.directions[d].value) + "]";
                ++d;
            }
            const std::string token = written_text(part_, w, bar, m.key_in_force, lane_ > 0);
            // Every note of a chord stands at the chord's place.
            const std::size_t prefix = token.find_first_not_of("(:0123456789");
            // The ranges are taken before the token is appended, while text.size() is still its
            // start. In a token such as (3:2:3C the prefix is 6, so the range begins at the C.
            for (const Tone& t : w.tones)
                out_.notes.push_back({static_cast<uint32_t>(text.size() + prefix),
                                      static_cast<uint32_t>(text.size() + token.size()), t.note});
            text += token;
            // Notes under one beam stand together.
            if (w.beam != Written::Beam::begin && w.beam != Written::Beam::more) text += ' ';
        }
        if (text.back() == ' ') text.pop_back();
    }

    const NotationScore& s_;
    const Part& part_;
    std::size_t lane_;
    AbcText& out_;
};

// Replaces out's text with a tune of measures [first, last); first must name an existing measure.
// Title, composer and tempo appear only in a tune that starts at measure 0.
void write_tune(const NotationScore& s, std::size_t first, std::size_t last, std::size_t per_line,
                AbcText& out) {
    std::string& text = out.text;
    text = "X:1\n";
    if (first == 0) {
        text += "T:" + utf8_text(s.title.empty() ? std::string("Untitled") : s.title) + "\n";
        if (!s.composer.empty()) text += "C:" + utf8_text(s.composer) + "\n";
        // A remark the tune keeps, a staff on a page does not show.
        if (!s.remark.empty() && per_line > 0) text += "N:" + utf8_text(s.remark) + "\n";
    }
    const Measure& opening = s.measures[first];
    text += "M:" + std::to_string(opening.beats) + "/" + std::to_string(opening.beat_unit) + "\n";
    text += "L:1/8\n";
    if (first == 0) {
        int tempo = s.tempo;
        // A tempo direction at the very start of the first part overrides the score's own tempo.
        if (!s.parts.empty())
            for (const Direction& d : s.parts.front().measures.front().directions)
                if (d.kind == Direction::Kind::tempo && d.offset == 0) tempo = d.value;
        text += tempo_field(tempo) + "\n";
    }
    // Each part on a staff of its own; the drums' lanes share theirs.
    text += "%%score";
    for (const Part& part : s.parts) {
        text += " (";
        for (std::size_t l = 0; l < lane_count(part); ++l) text += (l == 0 ? "" : " ") + voice_id(part, l);
        text += ")";
    }
    text += "\n";
    text += "%%MIDI chordattack 0\n";  // the drums of a chord strike together
    // K: ends an ABC header, so every other header field has to be written before it.
    text += "K:" + key_name(opening.key_in_force) + "\n";
    // Only the first lane of the first part is top, so each tempo change is written once and not
    // in every voice.
    for (std::size_t p = 0; p < s.parts.size(); ++p)
        for (std::size_t l = 0; l < lane_count(s.parts[p]); ++l)
            VoiceWriter(s, s.parts[p], l, out).write(first, last, per_line, p == 0 && l == 0);
}

}  // namespace

std::string write_abc(const NotationScore& s) {
    AbcText out;
    write_tune(s, 0, s.measures.size(), 4, out);
    return out.text;
}

std::vector<AbcText> write_abc_systems(const NotationScore& s, std::size_t measures_each) {
    std::vector<AbcText> systems;
    // A request for 0 measures becomes 1, since a step of 0 would never end the loop. Ten measures
    // at four each give [0, 4), [4, 8) and [8, 10).
    const std::size_t each = std::max<std::size_t>(measures_each, 1);
    for (std::size_t first = 0; first < s.measures.size(); first += each) {
        AbcText& tune = systems.emplace_back();
        tune.first_measure = first;
        write_tune(s, first, std::min(first + each, s.measures.size()), 0, tune);
    }
    return systems;
}

}  // namespace melo::notation
