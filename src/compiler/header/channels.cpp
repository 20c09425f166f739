#include "compiler/header/channels.h"

#include <cstdio>

#include "compiler/job.h"
#include "compiler/diag/diagnostics.h"
#include "compiler/read/text.h"

namespace melodine {
namespace {

void assign(Job& job, int voice, int channel) {
    ++job.channel_use[channel];
    job.header.channel_in_use[channel] = 1;
    job.voices[voice].channel = static_cast<uint8_t>(channel);
    announce_channel(job, voice, channel);
}

}  // namespace

void announce_channel(Job& job, int voice_index, int channel_index) {
    if (job.report.level_detail())
        std::fprintf(job.report.out, "Voice %02d allocated to channel %02d\n", voice_index + 1,
                     channel_index + 1);
}

void dot_channel(Job& job, char* parameter, unsigned line_number) {
    to_upper(parameter);
    char* token = parameter;
    char* rest = nullptr;
    if (!split_token(token, rest, ' ')) return;
    const int32_t c = read_decimal(token);
    if (c < 1 || c > 16) {
        report_warning(job.report, at_line(line_number), kWarnInvalidChannel, token);
        return;
    }
    for (token = rest; split_token(token, rest, ' '); token = rest) {
        const int32_t v = read_decimal(token);
        if (v < 1 || v > 16) {
            report_error(job.report, at_line(line_number), kErrInvalidVoice, token);
            continue;
        }
        if ((job.voices[v - 1].flags & kHasMusic) == 0) {
            report_warning(job.report, at_line(line_number), kWarnVoiceNotUsed, token);
            continue;
        }
        assign(job, v - 1, c - 1);
    }
}

void allocate_channels(Job& job) {
    if (job.report.level_on()) std::fputs("  [allocating midi channel]\n", job.report.out);
    for (int v = 0; v < kVoices; ++v) {
        VoiceState& voice = job.voices[v];
        if ((voice.flags & kHasMusic) == 0 || voice.channel != kNoChannel) continue;
        int channel = 0;
        while (channel < 15 && job.channel_use[channel] != 0) ++channel;
        if (channel == 15) {
            report_error(job.report, at_line(0), kErrNoFreeChannel, v + 1);
            continue;
        }
        assign(job, v, channel);
    }
}

}  // namespace melodine
