/*
 * Tests the module reader in two stages: parsing the header and loading files, then decoding the
 * event stream in the music block. good_module() supplies one small valid file, which the header
 * tests read back or spoil, while the event tests use its music or blocks written by hand.
 * read_all() drives an EventReader until it stops giving events, so a test can compare the events,
 * the last result and the error text together. Error texts are compared whole, so a change to the
 * reader's wording or to the byte position it reports has to be matched here.
 */
#include "modules/module_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Title "Hi" at 40, remark "R" at 43, one instrument at 45, music at 61.
Bytes good_module() {
    // The offsets in the header are counted by hand from these bytes: header 0 to 39, texts 40 to
    // 44, one 16-byte instrument 45 to 60, music 61 to 74. Adding or removing a byte shifts what
    // follows it, and also changes the total of 75 that the damage and limit tests rely on.
    Bytes
        m =
            {
                'O',  'R',  'K',  'A',  // magic
                0x01, 0x01,             // version
                45,   0,                // instrument offset
                61,   0,                // music offset
                48,   0,                // ticks per quarter
                96,   0,                // ticks per second
                40,   0,                // title
                0,    0,                // composer
                43,   0,                // remark
                1,    0,    0,    0,    0, 0,    0,    0,    0,    0,    0,    1,
                0,    0,    0,    0,  // channels 1 and 12
                1,    0,              // instrument count
                120,  0,              // tempo
                'H',  'i',  0,    'R',  0, 0x21, 0x31, 0x10, 0x00, 0xF2, 0xF3, 0x44,
                0x45, 0x01, 0x02, 0x0E, 0, 0,    0,    0,    0,    0x00, 0xC0, 0x00,  // program 0
                0x00, 0x90, 0x3C, 0x40,                                               // note on 60
                0x30, 0x3C, 0x00,        // 48 ticks later, running status: note off
                0x00, 0xFF, 0x2F, 0x00,  // end of track
            };
    return m;
}

// Stores a 16-bit field low byte first, as the header does: 129 becomes 0x81, 0x00. Both at and at
// + 1 must lie inside the vector, because operator[] does not check.
void put_word(Bytes& m, std::size_t at, unsigned value) {
    m[at] = static_cast<uint8_t>(value & 0xFF);
    m[at + 1] = static_cast<uint8_t>(value >> 8);
}

TEST(ModuleReader, ParsesEveryHeaderField) {
    fm::OrkModule m;
    std::string error;
    ASSERT_TRUE(fm::parse_module(good_module(), m, error)) << error;
    // The length is given so that the comparison does not depend on a zero following the four
    // magic bytes.
    EXPECT_EQ(std::string(m.magic.data(), 4), "ORKA");
    EXPECT_EQ(m.version, 0x0101);
    EXPECT_EQ(m.instrument_offset, 45);
    EXPECT_EQ(m.music_offset, 61);
    EXPECT_EQ(m.ticks_per_quarter, 48);
    EXPECT_EQ(m.ticks_per_second, 96);
    EXPECT_EQ(m.title_offset, 40);
    // Offset 0 stands for an absent text: the composer comes back empty and is not read from the
    // start of the header.
    EXPECT_EQ(m.composer_offset, 0);
    EXPECT_EQ(m.remark_offset, 43);
    EXPECT_EQ(m.channel_in_use[0], 1);
    EXPECT_EQ(m.channel_in_use[1], 0);
    EXPECT_EQ(m.channel_in_use[11], 1);
    EXPECT_EQ(m.instrument_count, 1);
    EXPECT_EQ(m.tempo, 120);
    EXPECT_EQ(m.title, "Hi");
    EXPECT_EQ(m.composer, "");
    EXPECT_EQ(m.remark, "R");
    ASSERT_EQ(m.instruments.size(), 1u);
    EXPECT_EQ(m.instruments[0][0], 0x21);
    EXPECT_EQ(m.instruments[0][10], 0x0E);
    EXPECT_EQ(m.instruments[0][15], 0x00);
    // The music is the rest of the file from its offset on, here the 14 bytes from 61 to 74,
    // ending with the end-of-track event.
    EXPECT_EQ(m.music,
              (Bytes{0x00, 0xC0, 0x00, 0x00, 0x90, 0x3C, 0x40, 0x30, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00}));
}

TEST(ModuleReader, ModuleWithoutTextsOrInstruments) {
    // Forty header bytes and a four-byte end of track. The instrument offset stays 0, which is
    // accepted because the count is 0 too; with a count of 1 the same offset is refused, as a row
    // of kDamage shows.
    Bytes m(44, 0);
    m[0] = 'O', m[1] = 'R', m[2] = 'K', m[3] = 'A';
    put_word(m, 8, 40);
    // Needed even in a nearly empty header, since a rate of 0 ticks per second is refused.
    put_word(m, 12, 96);
    m[41] = 0xFF, m[42] = 0x2F;  // end of track
    fm::OrkModule parsed;
    std::string error;
    ASSERT_TRUE(fm::parse_module(m, parsed, error)) << error;
    EXPECT_TRUE(parsed.title.empty());
    EXPECT_TRUE(parsed.instruments.empty());
    EXPECT_EQ(parsed.music.size(), 4u);
}

// One way to spoil a valid module, with the exact reason the parser must give. harm is a plain
// function pointer, so the lambdas in the table cannot capture anything.
struct Damage {
    const char* name;
    void (*harm)(Bytes&);
    const char* reason;
};

// The values sit close to the limits: a title at 75 is refused because the last byte is 74, and
// two 16-byte sets from 45 would end at 77. The row with 129 sets would need 2064 bytes and so run
// past the end as well; its expected reason fixes that the count is judged before the block's
// extent.
const Damage kDamage[] = {
    {"bad magic", [](Bytes& m) { m[3] = 'B'; }, "not an ORK module (no \"ORKA\" at its start)"},
    {"short header", [](Bytes& m) { m.resize(39); }, "too short for a module header (39 bytes, need 40)"},
    {"empty file", [](Bytes& m) { m.clear(); }, "too short for a module header (0 bytes, need 40)"},
    {"music past end", [](Bytes& m) { put_word(m, 8, 76); },
     "music offset 76 is past the end of the file (75 bytes)"},
    {"music in header", [](Bytes& m) { put_word(m, 8, 12); }, "music offset 12 points into the header"},
    {"title past end", [](Bytes& m) { put_word(m, 14, 75); },
     "title offset 75 is past the end of the file (75 bytes)"},
    {"composer in header", [](Bytes& m) { put_word(m, 16, 39); },
     "composer offset 39 points into the header"},
    {"text without terminator",
     [](Bytes& m) {
         // Cutting the file to 42 bytes strands the music, the remark and the instrument. The next
         // lines move the music to the new end and switch off the other two, so that the
         // unterminated title is what gets reported.
         m.resize(42);  // header and "Hi", nothing after
         put_word(m, 8, 42);
         put_word(m, 18, 0);
         put_word(m, 36, 0);
     },
     "title at offset 40 has no terminating zero"},
    {"instruments past end", [](Bytes& m) { put_word(m, 36, 2); },
     "instrument block (2 sets at offset 45) runs past the end of the file (75 bytes)"},
    {"instrument offset past end", [](Bytes& m) { put_word(m, 6, 60); },
     "instrument block (1 sets at offset 60) runs past the end of the file (75 bytes)"},
    {"instruments in header", [](Bytes& m) { put_word(m, 6, 0); },
     "instrument offset 0 points into the header"},
    {"too many instruments", [](Bytes& m) { put_word(m, 36, 129); }, "instrument count 129 is more than 128"},
    {"no tick rate", [](Bytes& m) { put_word(m, 12, 0); }, "ticks per second is 0"},
};

TEST(ModuleReader, EveryDamageHasItsReason) {
    for (const Damage& d : kDamage) {
        // Each row starts from a fresh valid module, so damage never adds up from one row to the
        // next.
        Bytes m = good_module();
        d.harm(m);
        fm::OrkModule parsed;
        std::string error;
        EXPECT_FALSE(fm::parse_module(m, parsed, error)) << d.name;
        EXPECT_EQ(error, d.reason) << d.name;
    }
}

TEST(ModuleReader, LoadNamesTheFile) {
    const std::string dir = ::testing::TempDir();
    const std::string good = dir + "/reader_good.ork", bad = dir + "/reader_bad.ork";
    {
        Bytes m = good_module();
        // The unnamed stream is destroyed at the end of the statement, which flushes and closes
        // the file before load_module opens it.
        std::ofstream(good, std::ios::binary)
            .write(reinterpret_cast<const char*>(m.data()), static_cast<std::streamsize>(m.size()));
        std::ofstream(bad, std::ios::binary) << "ORK";
    }
    fm::OrkModule parsed;
    std::string error;
    EXPECT_TRUE(fm::load_module(good, parsed, error)) << error;
    EXPECT_EQ(parsed.title, "Hi");
    EXPECT_FALSE(fm::load_module(bad, parsed, error));
    EXPECT_EQ(error, bad + ": too short for a module header (3 bytes, need 40)");
    EXPECT_FALSE(fm::load_module(dir + "/no_such.ork", parsed, error));
    // The words after the last colon are the system's own text for the error, so this and the
    // folder case below expect its usual POSIX messages.
    EXPECT_EQ(error, dir + "/no_such.ork: cannot open: No such file or directory");
    EXPECT_FALSE(fm::load_module(dir, parsed, error));  // a folder: a reason, not a throw
    EXPECT_EQ(error, dir + ": cannot read: Is a directory");
    std::remove(good.c_str());
    std::remove(bad.c_str());
}

// The reader takes a module of the limit's size and refuses one a byte
// larger: the same limit as the compiler's (good_module is 75 bytes).
TEST(ModuleReader, ReadsUpToTheLimit) {
    const std::string path = ::testing::TempDir() + "/reader_limit.ork";
    {
        Bytes m = good_module();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(m.data()), static_cast<std::streamsize>(m.size()));
    }
    std::vector<uint8_t> bytes;
    std::string error;
    // The limit is passed in so that the boundary can be tried on a 75-byte file; the real
    // constant is far too large for that and is only compared below.
    EXPECT_TRUE(fm::read_module_file(path, bytes, error, 75)) << error;
    EXPECT_EQ(bytes.size(), 75u);
    EXPECT_FALSE(fm::read_module_file(path, bytes, error, 74));
    EXPECT_EQ(error, path + ": 75 bytes, more than any module can be (at most 74)");
    EXPECT_EQ(fm::kMaxModuleBytes, 0xFFFFFFFFu);
    std::remove(path.c_str());
}

using Kind = fm::Event::Kind;

// Collects events until next() returns something else, and leaves that final result in last, so
// callers can tell a proper end from damage. Events read before the damage are kept. The data
// pointer of a sysex or meta event points into block, so the block must outlive the returned
// events.
std::vector<fm::Event> read_all(const Bytes& block, fm::EventReader::Result& last, std::string& error) {
    fm::EventReader reader(block.data(), block.size());
    std::vector<fm::Event> events;
    fm::Event e;
    while ((last = reader.next(e)) == fm::EventReader::Result::event) events.push_back(e);
    error = reader.error();
    return events;
}

TEST(EventReader, DecodesTheCompilersEvents) {
    const Bytes block = good_module();
    const Bytes music(block.begin() + 61, block.end());
    fm::EventReader::Result last;
    std::string error;
    const auto ev = read_all(music, last, error);
    EXPECT_EQ(last, fm::EventReader::Result::end);
    ASSERT_EQ(ev.size(), 4u);
    EXPECT_EQ(ev[0].kind, Kind::program_change);
    EXPECT_EQ(ev[0].status, 0xC0);
    EXPECT_EQ(ev[0].data1, 0);
    EXPECT_EQ(ev[1].kind, Kind::note_on);
    // Offsets count from the start of the music block and mark the event's delta time, not its
    // status byte: the program change fills bytes 0 to 2, so this event starts at 3.
    EXPECT_EQ(ev[1].offset, 3u);
    EXPECT_EQ(ev[1].data1, 60);
    EXPECT_EQ(ev[1].data2, 64);
    EXPECT_EQ(ev[2].kind, Kind::note_on);  // running status
    EXPECT_EQ(ev[2].status, 0x90);
    EXPECT_EQ(ev[2].offset, 7u);
    EXPECT_EQ(ev[2].delta, 48u);
    EXPECT_EQ(ev[2].tick, 48u);
    // A note-on with velocity 0 is passed on as it stands. Taking it as the end of a note is left
    // to note_spans().
    EXPECT_EQ(ev[2].data2, 0);
    // The end of track is itself delivered as an event; Result::end comes only on the call after
    // it.
    EXPECT_EQ(ev[3].kind, Kind::end_of_track);
    EXPECT_EQ(ev[3].tick, 48u);
    EXPECT_EQ(ev[3].offset, 10u);
}

TEST(EventReader, DecodesForeignEvents) {
    const Bytes block = {
        0x81, 0x00, 0x85, 0x3C, 0x10,       // delta 128, note off ch 5
        0x00, 0xA5, 0x3C, 0x20,             // key pressure
        0x00, 0xD5, 0x11,                   // channel pressure
        0x00, 0xE5, 0x00, 0x40,             // pitch bend, centre
        0x00, 0xF0, 0x02, 0x7E, 0xF7,       // sysex of two bytes
        0x00, 0xFF, 0x01, 0x02, 'a',  'b',  // text meta
        0x00, 0xBF, 0x66, 0xC8,             // marker 200 on ch 16: data bytes up to 255
        0x8F, 0xFF, 0xFF, 0xFF, 0x7F,       // five groups: the largest delta
        0xFF, 0x2F, 0x00,
    };
    fm::EventReader::Result last;
    std::string error;
    const auto ev = read_all(block, last, error);
    ASSERT_EQ(last, fm::EventReader::Result::end) << error;
    ASSERT_EQ(ev.size(), 8u);
    EXPECT_EQ(ev[0].kind, Kind::note_off);
    EXPECT_EQ(ev[0].channel, 5);
    // The delta bytes 0x81 0x00 carry seven bits each: 1 * 128 + 0 = 128.
    EXPECT_EQ(ev[0].tick, 128u);
    EXPECT_EQ(ev[1].kind, Kind::key_pressure);
    EXPECT_EQ(ev[2].kind, Kind::channel_pressure);
    EXPECT_EQ(ev[2].data1, 0x11);
    EXPECT_EQ(ev[3].kind, Kind::pitch_bend);
    EXPECT_EQ(ev[3].data2, 0x40);
    EXPECT_EQ(ev[4].kind, Kind::sysex);
    EXPECT_EQ(ev[4].length, 2u);
    // The event's data begins after the status and length bytes. The sysex starts at byte 16, so
    // its two data bytes are 19 and 20, and the closing 0xF7 counts as one of them.
    EXPECT_EQ(ev[4].data, block.data() + 19);
    EXPECT_EQ(ev[5].kind, Kind::meta);
    EXPECT_EQ(ev[5].meta_type, 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ev[5].data), ev[5].length), "ab");
    EXPECT_EQ(ev[6].kind, Kind::controller);
    EXPECT_EQ(ev[6].channel, 15);
    EXPECT_EQ(ev[6].data1, 102);
    EXPECT_EQ(ev[6].data2, 200);
    EXPECT_EQ(ev[7].kind, Kind::end_of_track);
    EXPECT_EQ(ev[7].delta, 0xFFFFFFFFu);
    // The sum is 4294967423, more than 32 bits can hold, so ticks have to be added up in 64 bits.
    EXPECT_EQ(ev[7].tick, uint64_t{128} + 0xFFFFFFFFu);
}

// A music block that must fail, with the number of events that still come out first and the exact
// error. The byte named in the error is where the failing event starts, even if the bytes run out
// later in it.
struct BrokenStream {
    const char* name;
    Bytes block;
    std::size_t good_events;
    std::string error;
};

TEST(EventReader, ReportsDamageWithoutReadingPastTheBlock) {
    // Two rows test the delta limits apart. Six groups are refused although their value is 0, so
    // the length alone counts; 0x90 0x80 0x80 0x80 0x00 has only five groups, but its value is 16
    // * 2^28 = 2^32, one more than fits. In the row with 0x3C 0x40 the first byte is taken as a
    // delta of 60, and the second is the data byte that lacks a status.
    const BrokenStream cases[] = {
        {"truncated note", {0x00, 0x90, 0x3C}, 0, "truncated event at music byte 0"},
        {"truncated delta", {0x00, 0xC0, 0x01, 0x81}, 1, "truncated event at music byte 3"},
        {"delta alone", {0x00}, 0, "truncated event at music byte 0"},
        {"data without status", {0x3C, 0x40}, 0, "data byte with no running status at music byte 0"},
        {"no end of track", {0x00, 0x90, 0x3C, 0x40}, 1, "no end of track at music byte 4"},
        {"empty block", {}, 0, "no end of track at music byte 0"},
        {"six delta groups",
         {0x80, 0x80, 0x80, 0x80, 0x80, 0x00, 0xFF, 0x2F, 0x00},
         0,
         "bad delta time at music byte 0"},
        {"delta over 32 bits",
         {0x90, 0x80, 0x80, 0x80, 0x00, 0xFF, 0x2F, 0x00},
         0,
         "bad delta time at music byte 0"},
        {"meta without type", {0x00, 0xFF}, 0, "truncated event at music byte 0"},
        {"meta without length", {0x00, 0xFF, 0x2F}, 0, "truncated event at music byte 0"},
        {"meta data cut", {0x00, 0xFF, 0x01, 0x05, 'a', 'b'}, 0, "truncated event at music byte 0"},
        {"sysex data cut", {0x00, 0xF0, 0x03, 0x7E}, 0, "truncated event at music byte 0"},
        {"unknown status", {0x00, 0xF3, 0x01}, 0, "unknown status byte 0xF3 at music byte 0"},
        {"meta cancels running status",
         {0x00, 0x90, 0x3C, 0x40, 0x00, 0xFF, 0x01, 0x00, 0x00, 0x3C, 0x00},
         2,
         "data byte with no running status at music byte 8"},
    };
    for (const BrokenStream& c : cases) {
        // Exactly sized on the heap, so that a read past its end is caught.
        const Bytes block = c.block;
        fm::EventReader::Result last;
        std::string error;
        const auto ev = read_all(block, last, error);
        EXPECT_EQ(last, fm::EventReader::Result::damaged) << c.name;
        EXPECT_EQ(ev.size(), c.good_events) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
}

TEST(EventReader, StaysDamagedAndStaysEnded) {
    const Bytes broken = {0x00, 0x90};
    fm::EventReader r1(broken.data(), broken.size());
    fm::Event e;
    EXPECT_EQ(r1.next(e), fm::EventReader::Result::damaged);
    EXPECT_EQ(r1.next(e), fm::EventReader::Result::damaged);
    // After damage the position stays at the start of the event that failed, not at the point
    // where the bytes ran out.
    EXPECT_EQ(r1.position(), 0u);

    const Bytes ended = {0x00, 0xFF, 0x2F, 0x00, 0x3C};  // bytes after the end are ignored
    fm::EventReader r2(ended.data(), ended.size());
    EXPECT_EQ(r2.next(e), fm::EventReader::Result::event);
    EXPECT_EQ(e.kind, Kind::end_of_track);
    EXPECT_EQ(r2.next(e), fm::EventReader::Result::end);
    EXPECT_EQ(r2.next(e), fm::EventReader::Result::end);
}

TEST(EventReader, ScanFindsTheEndTickOrTheDamage) {
    // The deltas are 0, 0x60 = 96 and 0x81 0x00 = 128. The wait before the end of track counts, so
    // the end is at tick 224 and not at the last note's end, 96.
    const Bytes good = {0x00, 0x90, 0x3C, 0x40, 0x60, 0x3C, 0x00, 0x81, 0x00, 0xFF, 0x2F, 0x00};
    uint64_t end = 0;
    std::string error;
    EXPECT_TRUE(fm::scan_music(good.data(), good.size(), end, error));
    EXPECT_EQ(end, 96u + 128u);
    // Without its last two bytes the block stops right after 0xFF. The error names byte 7, where
    // that event's delta begins.
    const Bytes bad(good.begin(), good.end() - 2);
    EXPECT_FALSE(fm::scan_music(bad.data(), bad.size(), end, error));
    EXPECT_EQ(error, "truncated event at music byte 7");
}

}  // namespace
