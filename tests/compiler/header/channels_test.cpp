// Channels for the voices, by .CHANNEL and automatically.
#include <gtest/gtest.h>

#include "compiler/header/dot_commands.h"
#include "support/test_job.h"
#include "compiler/header/channels.h"

namespace melodine::testing {
namespace {

// Checks how voices with music get their MIDI channels, first by hand through dot_channel and then
// through allocate_channels. The helper allocate builds a line store with one short line per
// voice, applies the .CHANNEL parameters in order and gives back what the shared ChannelTable and
// the report hold afterwards. The automatic step has to run last, because it serves the voices
// that the header lines left without a channel.
struct Result {
    std::vector<int> channels;  // per voice with music, counted from 1; 0 for none
    std::vector<int> marked;    // header marks, channels counted from 1
    std::string messages;
};

// Voices with music, then the .CHANNEL parameters in order.
Result allocate(const std::vector<int>& voices, const std::vector<std::string>& channel_lines,
                int level = 0) {
    TestJob t;
    t.job.report.file_name = "SONG.FTM";
    t.job.report.message_level = static_cast<int16_t>(level);
    LineStore lines;
    lines.start_line_store(t.job.memory.mem_alloc_units(LineStore::kBlockUnits));
    for (const int v : voices) {
        std::string text = "M" + std::to_string(v) + "|1";
        lines.store_line(t.job.report, t.job.memory, text.data(), 1);
    }
    lines.end_line_store();
    ChannelTable table;
    unsigned line = 0;
    for (const std::string& p : channel_lines) {
        // dot_channel takes a plain char pointer, so the parameter text is copied and given its
        // own terminating zero. Lines count from 1, as in SONG.FTM(1).
        std::vector<char> buffer(p.begin(), p.end());
        buffer.push_back('\0');
        dot_channel(table, lines, t.job.report, buffer.data(), ++line);
    }
    allocate_channels(table, lines, t.job.report);
    Result r;
    for (const int v : voices) {
        const uint8_t c = table.voice_channel[v - 1];
        r.channels.push_back(c == ChannelTable::kNone ? 0 : c + 1);
    }
    const std::array<uint8_t, 16> marks = table.in_use();
    for (int c = 0; c < 16; ++c)
        if (marks[c]) r.marked.push_back(c + 1);
    r.messages = t.output();
    return r;
}

TEST(Channels, Cases) {
    struct Case {
        std::vector<int> voices;
        std::vector<std::string> lines;
        std::vector<int> channels, marked;
        std::string messages;
    };
    std::vector<int> all(16), first15(15), fifteen(15);
    for (int i = 0; i < 16; ++i) all[i] = i + 1;
    for (int i = 0; i < 15; ++i) first15[i] = fifteen[i] = i + 1;
    // The sixteenth voice gets 0: automatic allocation goes up to channel 15, while channel 16 is
    // reached by a .CHANNEL line such as 16 5.
    std::vector<int> all_channels = first15;
    all_channels.push_back(0);
    // With 2 1 and then 3 1, voice 1 ends on channel 3 but channel 2 stays marked, so voice 2 is
    // given channel 1 and the marks are 1, 2, 3. In 3 x 1 the bad voice is reported and the rest
    // of the line still counts.
    const Case cases[] = {
        {{1, 2, 5}, {}, {1, 2, 3}, {1, 2, 3}, ""},
        {{1, 2, 3}, {"1 1 2"}, {1, 1, 2}, {1, 2}, ""},
        {{1, 5, 6}, {"16 5"}, {1, 16, 2}, {1, 2, 16}, ""},
        {all, {}, all_channels, fifteen, "SONG.FTM: error 6109: voice 16 : no free channel.\n"},
        {{1, 2}, {"2 1", "3 1"}, {3, 1}, {1, 2, 3}, ""},
        {{1}, {"17 1"}, {1}, {1}, "SONG.FTM(1) : warning 6105: channel 17 : invalid.\n"},
        {{1}, {"3 0"}, {1}, {1}, "SONG.FTM(1): error 6108: viuce 0 : invalid.\n"},
        {{1}, {"3 x 1"}, {3}, {3}, "SONG.FTM(1): error 6108: viuce X : invalid.\n"},
        {{1}, {"3 9"}, {1}, {1}, "SONG.FTM(1) : warning 6106: voice 9 : not used.\n"},
        {{1}, {"3"}, {1}, {1}, ""},
        {{2}, {}, {1}, {1}, ""},
    };
    for (const Case& c : cases) {
        const Result r = allocate(c.voices, c.lines);
        EXPECT_EQ(r.channels, c.channels) << (c.lines.empty() ? "" : c.lines[0]);
        EXPECT_EQ(r.marked, c.marked) << (c.lines.empty() ? "" : c.lines[0]);
        EXPECT_EQ(r.messages, c.messages) << (c.lines.empty() ? "" : c.lines[0]);
    }
}

TEST(Channels, AnnouncedAtLevelTwo) {
    // Voice 2 is announced while its header line runs, so its message precedes the heading of the
    // automatic step.
    const Result r = allocate({2, 3}, {"4 2"}, 2);
    EXPECT_EQ(r.messages,
              "Voice 02 allocated to channel 04\n  [allocating midi channel]\n"
              "Voice 03 allocated to channel 01\n");
}

}  // namespace
}  // namespace melodine::testing
