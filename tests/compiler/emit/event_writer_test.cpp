// The event writer: variable-length deltas, ticks, running status, the spill
// of every full buffer load and the progress marks.
#include <gtest/gtest.h>

#include "compiler/emit/event_writer.h"
#include "compiler/interpret/voice_events.h"
#include "support/temp_dir.h"
#include "support/test_job.h"

namespace melodine::testing {
namespace {

class EventWriterTest : public ::testing::Test {
protected:
    EventWriterTest() {
        t.job.report.file_name = "SONG.FTM";
        reset_voices(t.job.music.voices);
        EXPECT_TRUE(open_event_buffer(t.job.events, t.job.memory));
        voice().channel = 2;
        t.job.music.current_voice = &voice();
    }
    VoiceState& voice() { return t.job.music.voices[0]; }
    std::vector<uint8_t> written() const {
        const auto* d = t.job.events.data_area.data();
        return {d, d + t.job.events.fill};
    }
    TempDir dir;
    TestJob t;
};

TEST_F(EventWriterTest, VariableLengthDeltas) {
    const std::pair<uint32_t, std::vector<uint8_t>> cases[] = {
        {0, {0x00}},
        {127, {0x7F}},
        {128, {0x81, 0x00}},
        {16383, {0xFF, 0x7F}},
        {16384, {0x81, 0x80, 0x00}},
        {0x0FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}},  // the largest a module holds
    };
    for (const auto& [delta, encoded] : cases) {
        t.job.events.fill = 0;
        t.job.events.pending_ticks = delta;  // a delta of exactly this many ticks
        emit_delta_time(t.job.music, t.job.events.last_event_time);
        EXPECT_EQ(written(), encoded) << delta;
    }
}

TEST_F(EventWriterTest, TicksFromTimeUnits) {
    EXPECT_EQ(tick_of(480, 96, 120), 48u);
    EXPECT_EQ(tick_of(9, 96, 120), 0u);
    EXPECT_EQ(tick_of(10, 96, 120), 1u);
    // 44,739,243 x 96 = 2^32 + 32: the product needs more than 32 bits.
    EXPECT_EQ(tick_of(44739243, 96, 120), 4473924u);
    EXPECT_EQ(tick_of(44739253, 96, 120), 4473925u);
    EXPECT_EQ(tick_of(uint64_t{1} << 33, 96, 120), 858993459u);   // 2^33 / 10
    EXPECT_EQ(tick_of(uint64_t{1} << 33, 128, 240), 572662306u);  // 2^33 x 128 / 1920
    for (const uint32_t time : {9u, 10u, 25u, 480u}) emit_delta_time(t.job.music, time);
    // Deltas are differences of absolute ticks: 0, 1, 1 (tick 2), 46 (tick 48).
    EXPECT_EQ(written(), (std::vector<uint8_t>{0, 1, 1, 46}));
}

// A pause the format cannot hold is an error, named once, at the voice
// whose event ends it; nothing longer than four bytes is written.
TEST_F(EventWriterTest, PauseLongerThanADeltaHoldsIsAnError) {
    voice().current_line = {};
    // 0x10000000 ticks at 96 per 960 units, from tick 0.
    const uint64_t too_far = uint64_t{0x10000000} * 10;
    emit_delta_time(t.job.music, too_far - 10);  // 0x0FFFFFFF ticks: the largest
    EXPECT_EQ(t.output(), "");
    EXPECT_EQ(t.job.report.error_flag, 0);
    t.job.events.fill = 0;
    emit_delta_time(t.job.music, too_far - 10 + too_far);
    emit_delta_time(t.job.music, 3 * too_far);
    EXPECT_EQ(t.job.report.error_flag, 1);
    EXPECT_EQ(t.output(), "SONG.FTM: error 6104: memory allocation failed (bar 1).\n");
    EXPECT_EQ(written(), (std::vector<uint8_t>{0, 0}));
}

TEST_F(EventWriterTest, RunningStatusAcrossEventKinds) {
    voice().last_note = 60;
    emit_note_on(t.job.music, 60, 64);  // first channel event: status written
    emit_note_off(t.job.music);         // same status: left out
    emit_note_off(t.job.music);
    emit_controller(t.job.music, 102, 80);
    emit_controller(t.job.music, 102, 81);
    emit_program_change(t.job.music, 3);
    emit_program_change(t.job.music, 4);  // always written
    emit_note_on(t.job.music, 62, 64);    // 0xC2 is running now: 0x92 again
    EXPECT_EQ(written(), (std::vector<uint8_t>{0, 0x92, 60, 64, 0,    60, 0, 0,    60, 0, 0,    0xB2, 102, 80,
                                               0, 102,  81, 0,  0xC2, 3,  0, 0xC2, 4,  0, 0x92, 62,   64}));
    EXPECT_EQ(voice().note_on, 0);
}

TEST_F(EventWriterTest, FullLoadsGoToThePrivateSpillFile) {
    t.job.report.message_level = 0;
    for (int i = 0; i < 65534; ++i) emit_byte(t.job.events, static_cast<uint8_t>(i));
    EXPECT_EQ(t.job.events.spill_handle, 0);
    emit_byte(t.job.events, 0xAA);  // the 65,535th byte spills
    ASSERT_NE(t.job.events.spill_handle, 0);
    EXPECT_EQ(t.job.events.fill, 0);
    emit_byte(t.job.events, 0xBB);  // the 65,536th lands at position 0
    EXPECT_EQ(t.job.events.data_area.data()[0], 0xBB);
    // The music starts after room for the 40-byte header (no texts, no
    // instruments), so that the spill file can become the module.
    EXPECT_EQ(t.job.events.spill_offset, 40u);
    EXPECT_EQ(t.job.files.file_seek(t.job.events.spill_handle, 0, 1), 40u + 65535u);
    EXPECT_TRUE(dir.entries().empty());  // nothing under any name
    EXPECT_EQ(t.output(), "");           // quiet at level 0
}

TEST_F(EventWriterTest, SpillAnnouncedAtLevelOneAndDroppedAfterAnError) {
    for (int i = 0; i < 65535; ++i) emit_byte(t.job.events, 0);
    EXPECT_EQ(t.output(), "Temporary file %%ORK%% created\n");
    t.job.report.error_flag = 1;
    for (int i = 0; i < 65535; ++i) emit_byte(t.job.events, 0);
    EXPECT_EQ(t.job.events.fill, 0);
    EXPECT_EQ(t.job.files.file_seek(t.job.events.spill_handle, 0, 1),
              40u + 65535u);  // the second load was dropped
}

TEST_F(EventWriterTest, AnEventAcrossTheEndOfALoad) {
    t.job.report.message_level = 0;
    for (int i = 0; i < 65532; ++i) emit_byte(t.job.events, 0);
    emit_note_on(t.job.music, 60, 64);  // 00 92 3C go to the load, 40 starts the next
    EXPECT_EQ(t.job.files.file_seek(t.job.events.spill_handle, 0, 1), 40u + 65535u);
    EXPECT_EQ(written(), (std::vector<uint8_t>{64}));
}

TEST_F(EventWriterTest, AProgressMarkInsideAnEvent) {
    t.job.report.message_level = 2;
    for (int i = 0; i < 1020; ++i) emit_byte(t.job.events, 0);
    emit_note_on(t.job.music, 60, 64);  // its third byte is byte 1023
    EXPECT_EQ(t.console_output(), std::string("\x01\x08", 2));
    EXPECT_EQ(t.job.events.fill, 1024);
}

TEST_F(EventWriterTest, ProgressMarksEvery1024Bytes) {
    t.job.report.message_level = 2;
    for (int i = 0; i < 4096; ++i) emit_byte(t.job.events, 0);
    EXPECT_EQ(t.console_output(), std::string("\x01\x08\x02\x08\x01\x08\x02\x08", 8));
}

TEST_F(EventWriterTest, PendingTicksJoinTheNextDelta) {
    t.job.events.pending_ticks = 30;
    voice().time = 0;
    emit_note_on(t.job.music, 60, 64);
    voice().time = 480;
    emit_note_on(t.job.music, 62, 64);
    EXPECT_EQ(written(), (std::vector<uint8_t>{30, 0x92, 60, 64, 48, 62, 64}));
}

}  // namespace
}  // namespace melodine::testing
