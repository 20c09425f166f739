#include "melo/export/spelling.h"

#include <algorithm>
#include <vector>

namespace melo::notation {

namespace {

constexpr char kSteps[7] = {'C', 'D', 'E', 'F', 'G', 'A', 'B'};
constexpr int kNatural[7] = {0, 2, 4, 5, 7, 9, 11};  // semitones above C
// The order sharps are added in; flats come the other way round.
constexpr int kSharpOrder[7] = {3, 0, 4, 1, 5, 2, 6};  // F C G D A E B

int floor_div(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

}  // namespace

int key_alter(char step, int sharps) {
    int index = 0;
    while (kSteps[index] != step) ++index;
    for (int i = 0; i < sharps && i < 7; ++i)
        if (kSharpOrder[i] == index) return 1;
    for (int i = 0; i < -sharps && i < 7; ++i)
        if (kSharpOrder[6 - i] == index) return -1;
    return 0;
}

SpeltPitch spell(int pitch, int sharps) {
    const int pc = ((pitch % 12) + 12) % 12;
    int chosen = -1, alter = 0;
    // The key's own note for this pitch class, if it has one.
    for (int i = 0; i < 7 && chosen < 0; ++i) {
        const int a = key_alter(kSteps[i], sharps);
        if (((kNatural[i] + a) % 12 + 12) % 12 == pc) chosen = i, alter = a;
    }
    // Else a natural, else the letter below raised or the letter above lowered.
    for (int i = 0; i < 7 && chosen < 0; ++i)
        if (kNatural[i] == pc) chosen = i, alter = 0;
    const int shift = sharps >= 0 ? 1 : -1;
    for (int i = 0; i < 7 && chosen < 0; ++i)
        if (((kNatural[i] + shift) % 12 + 12) % 12 == pc) chosen = i, alter = shift;
    // The octave is that of the letter: B sharp 3 sounds as C4.
    const int octave = floor_div(pitch - kNatural[chosen] - alter, 12) - 1;
    return {kSteps[chosen], alter, octave};
}

Clef clef_for(std::span<const int> pitches) {
    if (pitches.empty()) return Clef::treble;
    const auto [low, high] = std::minmax_element(pitches.begin(), pitches.end());
    if (*low >= 57) return Clef::treble;  // A3: two ledger lines below the treble staff
    if (*high <= 64) return Clef::bass;   // E4: two above the bass staff
    if (*low >= 45 && *high <= 72) return Clef::treble_8vb;
    std::vector<int> sorted(pitches.begin(), pitches.end());
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(sorted.size() / 2), sorted.end());
    return sorted[sorted.size() / 2] >= 60 ? Clef::treble : Clef::bass;
}

}  // namespace melo::notation
