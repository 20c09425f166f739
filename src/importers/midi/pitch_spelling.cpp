/*
 * Finds a key for a set of notes and writes pitches as degrees of it. A key comes from a signature
 * or from the pitch-class weights; fit_key may then move it so that more pitches fall within its
 * eight octaves, and spell turns each pitch into octave, degree and accidental. All of them share
 * one measure: a key's octave 0 begins at MIDI pitch 21 + offset, 21 being an A. The offsets in
 * the tables run from -1 to 11, so two keys of the same tonic can reach different octaves.
 */
#include "importers/midi/pitch_spelling.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace midi_import {
namespace {

// One row of a key table. Only kByTonic fills in `name`; the signature table can leave it empty
// because Key::name looks the name up by offset.
struct KeyText {
    const char* text;
    int offset;
    const char* name;
};

// Indexed by the tonic's pitch class, C = 0: the usual spelling.
constexpr std::array<KeyText, 12> kByTonic = {{{"C", 3, "C"},
                                               {"@D", 4, "D flat"},
                                               {"D", 5, "D"},
                                               {"@E", 6, "E flat"},
                                               {"E", 7, "E"},
                                               {"F", 8, "F"},
                                               {"#F", 9, "F sharp"},
                                               {"G", 10, "G"},
                                               {"@A", -1, "A flat"},
                                               {"A", 0, "A"},
                                               {"@B", 1, "B flat"},
                                               {"B", 2, "B"}}};

}  // namespace

// The three spellings missing from kByTonic are tested by text first, since their offsets alone
// would find the other spelling: "#C" has offset 4, which the table calls D flat. An offset in no
// row, such as the 11 of "#G", falls through to the bare text.
std::string Key::name() const {
    if (text == "#C") return "C sharp major";
    if (text == "@G") return "G flat major";
    if (text == "@C") return "C flat major";
    for (const KeyText& k : kByTonic)
        if (k.offset == offset) return std::string(k.name) + " major";
    return text + " major";
}

// Needs `sharps` from -7 to 7, the fifteen rows in order from seven flats to seven sharps. One
// flat, -1, gives index 6, the row of F.
Key key_from_signature(int sharps) {
    static constexpr std::array<KeyText, 15> kBySignature = {{{"@C", 2, ""},
                                                              {"@G", 9, ""},
                                                              {"@D", 4, ""},
                                                              {"@A", -1, ""},
                                                              {"@E", 6, ""},
                                                              {"@B", 1, ""},
                                                              {"F", 8, ""},
                                                              {"C", 3, ""},
                                                              {"G", 10, ""},
                                                              {"D", 5, ""},
                                                              {"A", 0, ""},
                                                              {"E", 7, ""},
                                                              {"B", 2, ""},
                                                              {"#F", 9, ""},
                                                              {"#C", 4, ""}}};
    const int index = sharps + 7;  // -7 (seven flats) at 0
    const KeyText& k = kBySignature[static_cast<std::size_t>(index)];
    return {k.text, k.offset};
}

// Tries the 24 major and minor keys and keeps the best correlation. A minor tonic is turned into
// its relative major at once: A minor, 9, gives (9 + 3) % 12 = 0, C. Ties keep the key tried
// first, so with no weights, where each correlation is 0, the answer is C major.
Key estimate_key(const std::vector<KeyWeight>& weights) {
    static constexpr std::array<double, 12> kMajor = {6.35, 2.23, 3.48, 2.33, 4.38, 4.09,
                                                      2.52, 5.19, 2.39, 3.66, 2.29, 2.88};
    static constexpr std::array<double, 12> kMinor = {6.33, 2.68, 3.52, 5.38, 2.60, 3.53,
                                                      2.54, 4.75, 3.98, 2.69, 3.34, 3.17};
    std::array<double, 12> histogram{};
    // The double remainder brings negative pitch classes into range too: -1 becomes 11.
    for (const KeyWeight& w : weights)
        histogram[static_cast<std::size_t>(((w.pitch_class % 12) + 12) % 12)] += w.weight;
    // Pearson correlation of the profile with the histogram turned so that `tonic` meets the
    // profile's first entry. A flat histogram has no variance and would divide by zero, hence the
    // 0.
    auto correlate = [&](const std::array<double, 12>& profile, int tonic) {
        double mx = 0, my = 0;
        for (int i = 0; i < 12; ++i)
            mx += histogram[static_cast<std::size_t>(i)], my += profile[static_cast<std::size_t>(i)];
        mx /= 12, my /= 12;
        double sxy = 0, sxx = 0, syy = 0;
        for (int i = 0; i < 12; ++i) {
            const double x = histogram[static_cast<std::size_t>((i + tonic) % 12)] - mx;
            const double y = profile[static_cast<std::size_t>(i)] - my;
            sxy += x * y, sxx += x * x, syy += y * y;
        }
        return sxx > 0 && syy > 0 ? sxy / std::sqrt(sxx * syy) : 0.0;
    };
    int best_tonic = 0;
    // Below the lowest possible correlation, -1, so the first key tried always replaces it.
    double best = -2;
    for (int tonic = 0; tonic < 12; ++tonic) {
        const double major = correlate(kMajor, tonic);
        const double minor = correlate(kMinor, tonic);
        if (major > best) best = major, best_tonic = tonic;
        if (minor > best) best = minor, best_tonic = (tonic + 3) % 12;  // its relative major
    }
    const KeyText& k = kByTonic[static_cast<std::size_t>(best_tonic)];
    return {k.text, k.offset};
}

// Weighs the notes a key cannot write against its distance from `preferred`. With 400 notes a step
// on the circle costs 0.005 * 400 = 2 notes, so a key two steps away must save more than 4 notes
// to win.
Key fit_key(const Key& preferred, const std::vector<int>& pitches) {
    // (offset + 9) % 12 is the tonic's pitch class with C = 0, and times 7 its place on the circle
    // of fifths: G, offset 10, gives 7 and then 49 % 12 = 1.
    auto fifths = [](int offset) { return (((offset + 9) % 12 + 12) % 12) * 7 % 12; };
    std::vector<KeyText> candidates(kByTonic.begin(), kByTonic.end());
    // The same tonic as "@A" but an octave higher: its eight octaves cover pitches 32 to 127 where
    // those of "@A" cover 20 to 115.
    candidates.push_back({"#G", 11, "G sharp"});
    Key best = preferred;
    double best_cost = 1e300;
    for (const KeyText& k : candidates) {
        const std::size_t outside = outside_key({k.text, k.offset}, pitches);
        const int d = std::abs(fifths(k.offset) - fifths(preferred.offset));
        // The shorter way round the circle: C at 0 and F at 11 are one step apart, not eleven.
        const int steps = std::min(d, 12 - d);
        const double cost =
            static_cast<double>(outside) + 0.005 * static_cast<double>(pitches.size()) * steps;
        // At the preferred offset the preferred key itself is returned, which keeps its spelling:
        // "@G" does not turn into "#F". It also wins a tie against a candidate tried earlier.
        const bool same = k.offset == preferred.offset;
        if (cost < best_cost || (cost == best_cost && same)) {
            best_cost = cost;
            best = same ? preferred : Key{k.text, k.offset};
        }
    }
    return best;
}

std::size_t outside_key(const Key& key, const std::vector<int>& pitches) {
    std::size_t outside = 0;
    for (int p : pitches) {
        // Must stay the same test as in spell, so that fit_key counts just the pitches spell
        // refuses. The sign needs its own check because -5 / 12 is 0 and would pass as octave 0.
        const int rel = p - (21 + key.offset);
        if (rel < 0 || rel / 12 > 7) ++outside;
    }
    return outside;
}

bool spell(int pitch, const Key& key, Spelled& s) {
    // Semitones above the key note: the degree and the accidental. Sharps
    // for the raised fourth, fifth and tonic (leading notes), flats for the
    // lowered third and seventh.
    static constexpr std::array<std::pair<char, int>, 12> kDegree = {{{'1', 0},
                                                                      {'1', 1},
                                                                      {'2', 0},
                                                                      {'3', -1},
                                                                      {'3', 0},
                                                                      {'4', 0},
                                                                      {'4', 1},
                                                                      {'5', 0},
                                                                      {'5', 1},
                                                                      {'6', 0},
                                                                      {'7', -1},
                                                                      {'7', 0}}};
    // In C, offset 3, pitch 63 gives 63 - 24 = 39: octave 3, remainder 3, the flattened third
    // degree. When the result is false, `s` is left as it was.
    const int rel = pitch - (21 + key.offset);
    if (rel < 0 || rel / 12 > 7) return false;
    s.octave = rel / 12;
    s.degree = kDegree[static_cast<std::size_t>(rel % 12)].first;
    s.accidental = kDegree[static_cast<std::size_t>(rel % 12)].second;
    return true;
}

}  // namespace midi_import
