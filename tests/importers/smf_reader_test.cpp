// The MIDI file reader: what it takes from good files, and one sentence for
// each kind of damage, never a crash.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "importers/midi/midi_import.h"
#include "importers/midi/smf_reader.h"
#include "midi_builder.h"

namespace {

using midi_import::MidiSong;
using midi_import::read_smf;
using midi_import::testing::put_be;

// Feeds read_smf files put together byte by byte and compares the song, or the exact error
// sentence, that comes back; the last test runs import_midi on a song from make_midi and checks
// the counts in its report. Here the header takes the format, track count and division as given,
// while each chunk gets the true length of its body. Damage therefore goes into a body, into the
// header values, or into the finished bytes afterwards. Bodies must bring their own end-of-track
// event, since none is added.
std::vector<uint8_t> file(uint16_t format, uint16_t tracks, uint16_t division,
                          const std::vector<std::vector<uint8_t>>& bodies) {
    std::vector<uint8_t> out{'M', 'T', 'h', 'd', 0, 0, 0, 6};
    put_be(out, format, 2);
    put_be(out, tracks, 2);
    put_be(out, division, 2);
    for (const auto& b : bodies) {
        out.insert(out.end(), {'M', 'T', 'r', 'k'});
        put_be(out, static_cast<uint32_t>(b.size()), 4);
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

TEST(SmfReader, RunningStatusMetaEventsAndPairing) {
    // Tempo 100 (600000 us), 3/4, two flats, a name; a note struck twice on
    // running status with a 2-byte delta (200 ticks), and a note-off (0x80).
    const std::vector<uint8_t> track = {
        0x00, 0xFF, 0x51, 0x03, 0x09, 0x27, 0xC0, 0x00, 0xFF, 0x58, 0x04, 0x03, 0x02, 24,   8,    0x00, 0xFF,
        0x59, 0x02, 0xFE, 0x00, 0x00, 0xFF, 0x03, 0x04, 'S',  'o',  'n',  'g',  0x00, 0xC1, 0x29, 0x00, 0x91,
        60,   100,  0x81, 0x48, 60,   0,    0x00, 62,   90,   0x60, 0x81, 62,   0x40, 0x00, 0xFF, 0x2F, 0x00};
    MidiSong song;
    std::string error;
    // The values expected below follow from the bytes: 0x0927C0 is 600000, the meter's 2 is a
    // power of two and gives 4, and 0xFE as a signed byte is -2. The delta 0x81 0x48 is 1 * 128 +
    // 72 = 200.
    ASSERT_TRUE(read_smf(file(0, 1, 96, {track}), song, error)) << error;
    EXPECT_EQ(song.division, 96u);
    ASSERT_EQ(song.tempos.size(), 1u);
    EXPECT_EQ(song.tempos[0].usec_per_quarter, 600000u);
    ASSERT_EQ(song.meters.size(), 1u);
    EXPECT_EQ(song.meters[0].numerator, 3);
    EXPECT_EQ(song.meters[0].denominator, 4);
    ASSERT_EQ(song.keys.size(), 1u);
    EXPECT_EQ(song.keys[0].sharps, -2);
    ASSERT_EQ(song.track_names.size(), 1u);
    EXPECT_EQ(song.track_names[0], "Song");
    ASSERT_EQ(song.notes.size(), 2u);
    EXPECT_EQ(song.notes[0].key, 60);
    EXPECT_EQ(song.notes[0].on, 0u);
    // The velocity of 0 at tick 200 ends this note, though its status is that of a note-on.
    EXPECT_EQ(song.notes[0].off, 200u);
    EXPECT_EQ(song.notes[0].program, 0x29);
    EXPECT_EQ(song.notes[0].channel, 1);
    EXPECT_EQ(song.notes[1].key, 62);
    EXPECT_EQ(song.notes[1].on, 200u);
    // 0x60 is 96 ticks after the onset at 200, and here a real note-off ends the note. The
    // end-of-track event follows with delta 0, so the song ends at 296 too.
    EXPECT_EQ(song.notes[1].off, 296u);
    EXPECT_EQ(song.end_tick, 296u);
}

TEST(SmfReader, DamagedFilesNameTheirFault) {
    // The smallest whole track: delta 0, then the end-of-track event. Cases whose fault lies in
    // the header use it so that nothing else is wrong.
    const std::vector<uint8_t> end = {0x00, 0xFF, 0x2F, 0x00};
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::string message;
    };
    std::vector<uint8_t> cut_header = file(1, 1, 96, {end});
    // A whole header is 14 bytes, so 12 keep the magic but lose the division. The reader has to
    // get past the magic check to report the cut.
    cut_header.resize(12);
    std::vector<uint8_t> long_track = file(1, 1, 96, {end});
    // The header takes 14 bytes and the MTrk tag 4, so the length fills bytes 18 to 21 and this is
    // its low byte.
    long_track[21] = 9;  // says 9 bytes, holds 4
    // Tracks are counted from 1 in the messages, but bytes from 0 within the track's body. The
    // byte named is where the faulty piece starts, not always the bad byte itself: in "status as
    // data" the stray 0x90 is byte 3, yet the event's data starts at byte 2. A delta may take four
    // bytes at most, so the five-byte one fails at byte 4.
    const std::vector<Case> cases = {
        {"empty", {}, "not a Standard MIDI File (no MThd header)"},
        {"another format",
         {'R', 'I', 'F', 'F', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         "not a Standard MIDI File (no MThd header)"},
        {"header cut off", cut_header, "the MThd header is cut off"},
        {"format 2", file(2, 1, 96, {end}),
         "format 2 files hold separate songs; only formats 0 and 1 are read"},
        {"division 0", file(1, 1, 0, {end}), "the division (ticks per quarter) is 0"},
        {"no track", file(1, 0, 96, {}), "the file holds no track"},
        {"track past the end", long_track, "track 1 says it holds 9 bytes, but the file ends after 4"},
        {"delta of five bytes", file(1, 1, 96, {{0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 60, 1}}),
         "track 1: a delta time runs past the end of the track (byte 4 of the track)"},
        {"data byte first", file(1, 1, 96, {{0x00, 60, 100}}),
         "track 1: a data byte with no status before it (byte 1 of the track)"},
        {"note cut off", file(1, 1, 96, {{0x00, 0x90, 60}}),
         "track 1: an event is cut off by the end of the track (byte 2 of the track)"},
        {"status as data", file(1, 1, 96, {{0x00, 0x90, 60, 0x90}}),
         "track 1: a status byte where a data byte belongs (byte 2 of the track)"},
        {"meta past the end", file(1, 1, 96, {{0x00, 0xFF, 0x03, 0x10, 'a'}}),
         "track 1: a meta event runs past the end of the track (byte 4 of the track)"},
        {"sysex past the end", file(1, 1, 96, {{0x00, 0xF0, 0x05, 0x7E}}),
         "track 1: a system exclusive message runs past the end of the track (byte 3 of the track)"},
        {"second track damaged", file(1, 2, 96, {end, {0x00, 0xC0}}),
         "track 2: an event is cut off by the end of the track (byte 2 of the track)"},
    };
    // Each case starts with a fresh song and error, so a message left by an earlier case cannot
    // satisfy this one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MidiSong song;
        std::string error;
        EXPECT_FALSE(read_smf(c.bytes, song, error));
        EXPECT_EQ(error, c.message);
    }
}

TEST(SmfReader, NotesLeftOnEndWithTheirTrack) {
    MidiSong song;
    std::string error;
    ASSERT_TRUE(read_smf(file(1, 1, 96, {{0x00, 0x90, 60, 100, 0x60, 0xFF, 0x2F, 0x00}}), song, error))
        << error;
    ASSERT_EQ(song.notes.size(), 1u);
    // No note-off comes, so the note lasts until the end-of-track event, 0x60 = 96 ticks in, and
    // is counted as unended.
    EXPECT_EQ(song.notes[0].off, 96u);
    EXPECT_EQ(song.notes_unended, 1u);
}

TEST(MidiImport, ReportsWhatItDrops) {
    // Eleven notes at once on one channel: nine melody-mode voices, the top
    // and bottom notes kept, the two quietest inner ones dropped; a second
    // channel doubles the top note, which is written once.
    midi_import::testing::Song s;
    // The keys run from 48 to 68 in steps of 2. The quiet ones, at velocity 20, are 54 and 60,
    // both away from the outer notes that are kept regardless.
    for (int i = 0; i < 11; ++i)
        s.notes.push_back(
            {0, 480, static_cast<uint8_t>(48 + 2 * i), 0, static_cast<uint8_t>(i == 3 || i == 6 ? 20 : 100)});
    // Key 68 is 48 + 2 * 10, the top note of the first channel, at the same onset and length.
    s.notes.push_back({0, 480, 68, 1});
    midi_import::ImportResult r;
    std::string error;
    ASSERT_TRUE(midi_import::import_midi(midi_import::testing::make_midi(s), {}, r, error)) << error;
    EXPECT_EQ(r.report.notes_in, 12u);
    EXPECT_EQ(r.report.merged, 1u);
    EXPECT_EQ(r.report.dropped_polyphony, 2u);
    // The counts must add up: 12 notes in, less 1 merged and 2 dropped, leave 9.
    EXPECT_EQ(r.report.notes_out, 9u);
    EXPECT_EQ(r.score.find("M10|"), std::string::npos);
    EXPECT_NE(r.score.find("M9|"), std::string::npos);
}

}  // namespace
