// The line store: voice headers, the record and block layout, and reading a
// voice's lines as one text.
#include <gtest/gtest.h>

#include "compiler/read/line_store.h"
#include "support/test_job.h"

namespace melodine::testing {
namespace {

// Checks how score lines are packed into linked blocks of records and read back voice by voice.
// The fixture starts the store on a block taken from the job's memory. A test then stores its
// lines, calls end_line_store, and calls start_voices, which points each voice that has music at
// its first line; only after that are records or characters read. Voice state lives in the job and
// not in the store, so next_char needs both the voice and a position.
class LineStoreTest : public ::testing::Test {
protected:
    LineStoreTest() {
        reset_voices(t.job.music.voices);
        t.job.report.file_name = "SONG.FTM";
        t.job.lines.start_line_store(t.job.memory.mem_alloc_units(LineStore::kBlockUnits));
    }
    int store(const std::string& text, uint16_t line) {
        std::vector<char> buffer(text.begin(), text.end());
        // store_line takes a writable, NUL-terminated text. The buffer dies when this helper
        // returns, so the store has to keep its own copy.
        buffer.push_back('\0');
        return t.job.lines.store_line(t.job.report, t.job.memory, buffer.data(), line);
    }
    // Reads the whole of a voice through next_char, line ends as '\n'.
    std::string read_voice(int voice) {
        VoiceState& v = t.job.music.voices[voice];
        std::string s;
        // next_char gives 0 at the end of each line and moves on to the voice's next one; after
        // the last line the position becomes null, which ends the loop. The last line therefore
        // gets its '\n' too, and a voice without lines reads as "".
        while (!v.cursor.is_null()) {
            const uint8_t c = t.job.lines.next_char(v, v.cursor);
            s += c == 0 ? '\n' : static_cast<char>(c);
        }
        return s;
    }
    TestJob t;
};

TEST_F(LineStoreTest, VoiceHeaders) {
    struct Case {
        std::string text;
        int voice;  // voice index stored, or 99 when nothing is stored
        std::string stored;
        std::string message;
    };
    // Numbers 1 to 16 become voice index 0 to 15, while M0, a bare M and a line starting with '.'
    // give -1. Text after a header is upper-cased, a '.' line keeps its case: "m3|c d e" is stored
    // for voice 2 as "C D E", in a record of 5 + 7 = 12 bytes.
    const Case cases[] = {
        {"m3|c d e", 2, "C D E", ""},
        {"M16|1", 15, "1", ""},
        {"M1|1", 0, "1", ""},
        {"M0|.tempo 96", -1, ".TEMPO 96", ""},
        {"M|1 2", -1, "1 2", ""},
        {".title my song", -1, ".title my song", ""},
        {"M17|1", 99, "", "SONG.FTM(7): error 6105: voice header M17 : invalid.\n"},
        {"M-1|1", 99, "", "SONG.FTM(7): error 6105: voice header M-1 : invalid.\n"},
        {"MODE", 99, "", "SONG.FTM(7): error 6106: unknown score line.\n"},
    };
    for (const Case& c : cases) {
        // A new job for each case keeps first_record on this case's line, and keeps one bad header
        // from blocking the cases after it.
        TestJob fresh;
        reset_voices(fresh.job.music.voices);
        fresh.job.report.file_name = "SONG.FTM";
        fresh.job.lines.start_line_store(fresh.job.memory.mem_alloc_units(LineStore::kBlockUnits));
        std::vector<char> buffer(c.text.begin(), c.text.end());
        buffer.push_back('\0');
        // A bad header still returns 0; it shows only in the message and the absent record.
        EXPECT_EQ(fresh.job.lines.store_line(fresh.job.report, fresh.job.memory, buffer.data(), 7), 0);
        fresh.job.lines.end_line_store();
        start_voices(fresh.job.music.voices, fresh.job.lines);
        const LinePos r = fresh.job.lines.first_record();
        if (c.voice == 99) {
            EXPECT_TRUE(r.is_null()) << c.text;
        } else {
            ASSERT_FALSE(r.is_null()) << c.text;
            EXPECT_EQ(fresh.job.lines.voice_index(r), c.voice) << c.text;
            EXPECT_EQ(std::string(fresh.job.lines.text(r)), c.stored) << c.text;
            EXPECT_EQ(fresh.job.lines.line_number(r), 7);
            EXPECT_EQ(fresh.job.lines.record_length(r), c.stored.size() + 7);
        }
        EXPECT_EQ(fresh.output(), c.message) << c.text;
    }
}

TEST_F(LineStoreTest, NothingIsStoredAfterAnError) {
    store("M1|1", 1);
    store("M17|2", 2);
    store("M2|3", 3);
    t.job.lines.end_line_store();
    start_voices(t.job.music.voices, t.job.lines);
    EXPECT_EQ(t.job.music.voices[1].flags, 0);
    EXPECT_TRUE(t.job.music.voices[1].cursor.is_null());
    EXPECT_TRUE(t.job.lines.next_record(t.job.lines.first_record()).is_null());
}

TEST_F(LineStoreTest, FirstLineOfAVoiceMarksIt) {
    // This record comes first so that the voice's first line differs from the store's first
    // record.
    store(".A", 1);
    store("M2|1 2", 2);
    store("M2|3", 3);
    t.job.lines.end_line_store();
    start_voices(t.job.music.voices, t.job.lines);
    const VoiceState& v = t.job.music.voices[1];
    EXPECT_EQ(v.flags, kHasMusic);
    EXPECT_EQ(t.job.lines.line_number(v.current_line), 2);
    EXPECT_EQ(v.cursor, LineStore::text_start(v.current_line));
}

TEST_F(LineStoreTest, RecordsThatWouldPassByte16380StartANewBlock) {
    // 7 + 153 = 160-byte records: 102 fit from byte 2 (ending at 16322);
    // the 103rd would end at 16482.
    const std::string text(153, 'a');
    for (int i = 1; i <= 103; ++i) store("." + text.substr(1), static_cast<uint16_t>(i));
    t.job.lines.end_line_store();
    start_voices(t.job.music.voices, t.job.lines);
    ASSERT_EQ(t.job.lines.block_count(), 2u);
    const uint8_t* first = t.job.lines.block_data(0);
    EXPECT_EQ(first[0] | first[1] << 8, 1);          // next_block names the second block
    EXPECT_EQ(first[16322] | first[16323] << 8, 0);  // the zero length that ends it
    const uint8_t* second = t.job.lines.block_data(1);
    // The link is stored low byte first. Block 0 never follows another block, so 0 can mean that
    // there is no next one.
    EXPECT_EQ(second[0] | second[1] << 8, 0);
    EXPECT_EQ(second[2] | second[3] << 8, 160);
    // 2 bytes of link plus one record of 160.
    EXPECT_EQ(t.job.lines.write_position(), 162u);
    int count = 0;
    // The walk must cross from the zero length in the first block to the second: 102 + 1 records.
    for (LinePos r = t.job.lines.first_record(); !r.is_null(); r = t.job.lines.next_record(r)) ++count;
    EXPECT_EQ(count, 103);
}

TEST_F(LineStoreTest, NextCharFollowsOneVoiceThroughInterleavedLines) {
    store(".TITLE x", 1);
    store("M1|1 2", 2);
    store("M2|5 6", 3);
    store("M1|3", 4);
    store("M3|0", 5);
    store("M2|7", 6);
    store("M1|4|", 7);
    t.job.lines.end_line_store();
    start_voices(t.job.music.voices, t.job.lines);
    EXPECT_EQ(read_voice(0), "1 2\n3\n4|\n");
    EXPECT_EQ(read_voice(1), "5 6\n7\n");
    EXPECT_EQ(read_voice(2), "0\n");
    // The cursor is null by now, but the current line stays on the last one read.
    EXPECT_EQ(t.job.lines.line_number(t.job.music.voices[0].current_line), 7);
}

TEST_F(LineStoreTest, LookAheadAcrossALineEndMovesTheCurrentLine) {
    store("M1|1", 1);
    store("M2|2", 2);
    store("M1|3", 3);
    t.job.lines.end_line_store();
    start_voices(t.job.music.voices, t.job.lines);
    VoiceState& v = t.job.music.voices[0];
    EXPECT_EQ(t.job.lines.next_char(v, v.cursor), '1');
    LinePos look = v.cursor;
    EXPECT_EQ(t.job.lines.next_char(v, look), 0);
    EXPECT_EQ(t.job.lines.line_number(v.current_line), 3);
    EXPECT_EQ(t.job.lines.peek(v.cursor), 0);  // the cursor itself has not moved
    EXPECT_EQ(t.job.lines.next_char(v, look), '3');
}

TEST_F(LineStoreTest, EndPositionKeepsGivingNul) {
    store("M1|1", 1);
    t.job.lines.end_line_store();
    start_voices(t.job.music.voices, t.job.lines);
    VoiceState& v = t.job.music.voices[0];
    t.job.lines.next_char(v, v.cursor);
    // The same 0 marks a line end and the end of the voice, so a caller has to test the position
    // for null to tell them apart.
    EXPECT_EQ(t.job.lines.next_char(v, v.cursor), 0);
    EXPECT_TRUE(v.cursor.is_null());
    EXPECT_EQ(t.job.lines.next_char(v, v.cursor), 0);
    EXPECT_TRUE(v.cursor.is_null());
}

TEST_F(LineStoreTest, ReleaseEmptiesTheStore) {
    store("M1|1", 1);
    t.job.lines.end_line_store();
    start_voices(t.job.music.voices, t.job.lines);
    t.job.lines.release_line_store();
    EXPECT_TRUE(t.job.lines.first_record().is_null());
    // Releasing also gives back the block that the fixture allocated.
    EXPECT_EQ(t.job.memory.used_units, 0u);
}

}  // namespace
}  // namespace melodine::testing
