// Output channels for the voices: assigned by .CHANNEL, the rest
// automatically from channels 1 to 15.
#pragma once

#include <array>
#include <cstdint>

namespace melodine {

class LineStore;
struct Reporter;

struct ChannelTable {
    static constexpr uint8_t kNone = 255;
    std::array<uint8_t, 16> voice_channel;  // per voice: 0 to 15, or kNone
    std::array<uint8_t, 16> use{};          // assignments made to each channel

    ChannelTable() { voice_channel.fill(kNone); }
    // The header's marks: a channel any assignment was made to.
    std::array<uint8_t, 16> in_use() const;
};

// One .CHANNEL line: a channel, then the voices it takes.
void dot_channel(ChannelTable& table, const LineStore& lines, Reporter& report, char* parameter,
                 unsigned line_number);
// Every voice with music and no channel yet takes the lowest unused one.
void allocate_channels(ChannelTable& table, const LineStore& lines, Reporter& report);

}  // namespace melodine
