// Output channels for the voices: assigned by .CHANNEL, the rest
// automatically from channels 1 to 15.
#pragma once

namespace melodine {

struct Job;

void dot_channel(Job& job, char* parameter, unsigned line_number);
void allocate_channels(Job& job);
void announce_channel(Job& job, int voice_index, int channel_index);

}  // namespace melodine
