/*
 * Puts the voice table into its state before a run: reset_voices gives each voice its defaults,
 * then start_voices points those with lines at their first text. The second sets only position and
 * flags, so the reset has to come first.
 */
#include "compiler/interpret/voices.h"

#include "compiler/read/line_store.h"

namespace melodine {

void reset_voices(VoiceTable& voices) {
    for (int i = 0; i < kVoices; ++i) {
        VoiceState& v = voices[i];
        v.voice_index = static_cast<uint8_t>(i);
        v.channel = kNoChannel;
        v.flags = 0;
        v.accidentals.fill(0);
        v.velocity = v.target_velocity = 64;
        v.velocity_step = 5;
        v.last_note = 0;
        v.octave = 3;
        v.sounding = 0;
        v.time = 0;
        v.duration = 0;
        v.bar_number = 1;
        v.voice_bar = 1;
        v.bar_time = 0;
        v.bar_check = -1;
        v.group_scan = {};
    }
}

void start_voices(VoiceTable& voices, const LineStore& lines) {
    for (int i = 0; i < kVoices; ++i) {
        const LinePos first = lines.first_line(i);
        // A voice without lines keeps flags 0 from the reset, which the music recorder takes as a
        // voice that has ended.
        if (first.is_null()) continue;
        VoiceState& v = voices[i];
        v.current_line = first;
        v.cursor = LineStore::text_start(first);
        v.flags = kHasMusic;
    }
}

}  // namespace melodine
