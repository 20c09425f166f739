/*
 * Smooths loudness within a voice: the median level of the notes around each note is rounded to a
 * written level, but only when it strays far enough from the level now in force. That level
 * carries from note to note and starts afresh in the next voice.
 */
#include "importers/midi/velocity_phrases.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace midi_import {

int velocity_level(int level) {
    const int q = static_cast<int>(std::lround(static_cast<double>(level) / kVelocityStep)) * kVelocityStep;
    // 120 rounds to 128 and is cut to 127; 0 is raised to 16.
    return std::clamp(q, kVelocityStep, 127);
}

void choose_velocities(std::vector<VoicePlan>& voices) {
    for (VoicePlan& v : voices) {
        std::vector<PlacedNote>& notes = v.notes;
        int written = -1;
        for (std::size_t i = 0; i < notes.size(); ++i) {
            const std::size_t from = i >= kPhraseNotes / 2 ? i - kPhraseNotes / 2 : 0;
            const std::size_t to = std::min(notes.size(), i + kPhraseNotes / 2 + 1);
            std::vector<int> around;
            for (std::size_t k = from; k < to; ++k) around.push_back(notes[k].level);
            std::nth_element(around.begin(), around.begin() + static_cast<std::ptrdiff_t>(around.size() / 2),
                             around.end());
            const int middle = around[around.size() / 2];
            // With 64 written, a middle of 76 keeps it (12 is not above 12), while 77 gives 80.
            if (written < 0 || std::abs(middle - written) > kVelocityHysteresis)
                written = velocity_level(middle);
            notes[i].velocity = static_cast<uint8_t>(written);
        }
    }
}

}  // namespace midi_import
