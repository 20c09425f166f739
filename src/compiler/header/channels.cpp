/*
 * Gives voices their channels in two steps on one ChannelTable: dot_channel takes the score's
 * explicit choices, then allocate_channels serves the voices still at kNone. Both record through
 * assign, whose use counts keep the second step off channels already taken, so the explicit lines
 * must all be run first. Numbers are 1 to 16 in the score and in messages, 0 to 15 in the table.
 */
#include "compiler/header/channels.h"

#include <cstdio>

#include "compiler/diag/diagnostics.h"
#include "compiler/diag/reporter.h"
#include "compiler/read/line_store.h"
#include "compiler/read/text.h"

namespace melodine {
namespace {

// A voice assigned twice keeps the later channel, but the earlier channel's count stays, so it
// still counts as in use.
void assign(ChannelTable& table, Reporter& report, int voice, int channel) {
    ++table.use[channel];
    table.voice_channel[voice] = static_cast<uint8_t>(channel);
    if (report.level_detail())
        std::fprintf(report.out, "Voice %02d allocated to channel %02d\n", voice + 1, channel + 1);
}

}  // namespace

std::array<uint8_t, 16> ChannelTable::in_use() const {
    std::array<uint8_t, 16> marks{};
    for (std::size_t c = 0; c < marks.size(); ++c) marks[c] = use[c] != 0 ? 1 : 0;
    return marks;
}

void dot_channel(ChannelTable& table, const LineStore& lines, Reporter& report, char* parameter,
                 unsigned line_number) {
    to_upper(parameter);
    char* token = parameter;
    char* rest = nullptr;
    if (!split_token(token, rest, ' ')) return;
    const int32_t c = read_decimal(token);
    if (c < 1 || c > 16) {
        report_warning(report, at_line(line_number), kWarnInvalidChannel, token);
        return;
    }
    for (token = rest; split_token(token, rest, ' '); token = rest) {
        const int32_t v = read_decimal(token);
        if (v < 1 || v > 16) {
            report_error(report, at_line(line_number), kErrInvalidVoice, token);
            continue;
        }
        if (!lines.has_music(v - 1)) {
            report_warning(report, at_line(line_number), kWarnVoiceNotUsed, token);
            continue;
        }
        assign(table, report, v - 1, c - 1);
    }
}

void allocate_channels(ChannelTable& table, const LineStore& lines, Reporter& report) {
    if (report.level_on()) std::fputs("  [allocating midi channel]\n", report.out);
    for (int v = 0; v < 16; ++v) {
        if (!lines.has_music(v) || table.voice_channel[v] != ChannelTable::kNone) continue;
        int channel = 0;
        while (channel < 15 && table.use[channel] != 0) ++channel;
        // Index 15, channel 16, is reached only when channels 1 to 15 are taken; only a .CHANNEL
        // line can assign it.
        if (channel == 15) {
            report_error(report, at_line(0), kErrNoFreeChannel, v + 1);
            continue;
        }
        assign(table, report, v, channel);
    }
}

}  // namespace melodine
