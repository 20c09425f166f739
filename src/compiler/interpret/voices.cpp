#include "compiler/interpret/voices.h"

#include "compiler/job.h"

namespace melodine {

void reset_voices(Job& job) {
    for (int i = 0; i < kVoices; ++i) {
        VoiceState& v = job.voices[i];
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
    }
}

}  // namespace melodine
