/*
 * Checks how a module's music becomes a MIDI file, comparing the output with expected bytes
 * written out by hand. Small helpers build a module in memory and frame the expected chunks. The
 * timing and pan rules are tested on their own first, then export_midi puts them to use: texts,
 * tempo, markers and modes go to the first track, while a channel's notes, pan and programs go to
 * a track of its own. Tracks end at the tick where the music ends.
 */
#include "modules/midi_export.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// 48 ticks a quarter at 96 ticks a second make a quarter of 0.5 s, so an export of this module
// carries kTempo500000 and a division of 48.
fm::OrkModule module_with_music(Bytes music) {
    fm::OrkModule m;
    m.ticks_per_quarter = 48;
    m.ticks_per_second = 96;
    m.tempo = 120;
    m.music = std::move(music);
    return m;
}

Bytes track(const Bytes& body) {
    // The chunk length has four bytes, high byte first. The upper two are fixed at zero, so a body
    // must stay below 65,536 bytes.
    Bytes t = {
        'M', 'T', 'r', 'k', 0, 0, static_cast<uint8_t>(body.size() >> 8), static_cast<uint8_t>(body.size())};
    t.insert(t.end(), body.begin(), body.end());
    return t;
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Delta 0, meta event 0x51, three data bytes: 0x07A120 is 500,000 microseconds a quarter.
const Bytes kTempo500000 = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20};
// The length byte 9 counts the characters of the name with its digit; a two-digit channel would
// need 10.
const Bytes kChannel1Name = {0x00, 0xFF, 0x03, 0x09, 'c', 'h', 'a', 'n', 'n', 'e', 'l', ' ', '1'};

TEST(MidiTiming, OneMidiTickLastsOneModuleTick) {
    // A MIDI tick lasts tempo / division microseconds, which must equal 1,000,000 /
    // ticks_per_second. Where the quarter comes out whole, the division is ticks_per_quarter: 170
    // * 1,000,000 / 128 = 1,328,125. Otherwise the quarter is one second and ticks_per_second is
    // the division. If that is above 32,767, both numbers are divided by their common factor:
    // 65,535 and 1,000,000 share 5, giving 13,107 and 200,000.
    const struct {
        uint16_t ticks_per_quarter, ticks_per_second;
        uint16_t division;
        uint32_t tempo;
    } cases[] = {
        {48, 96, 48, 500000},                                 // the defaults: 120 beats a minute
        {50, 100, 50, 500000},     {5, 20, 5, 250000},        // .TEMPO 240 .TICK 20
        {57, 96, 57, 593750},                                 // .TEMPO 100: 57 ticks a quarter are 0.59375 s
        {170, 128, 170, 1328125},                             // .TEMPO 45 .TICK 128
        {48, 7, 7, 1000000},                                  // 48 000 000 / 7 is no whole number
        {0, 96, 96, 1000000},      {40000, 96, 96, 1000000},  // too many ticks a quarter for a division
        {0, 40000, 1, 25},                                    // 40 000 ticks a second: 1 tick of 25 us
        {0, 65535, 13107, 200000},
    };
    for (const auto& k : cases) {
        fm::MidiTiming t;
        ASSERT_TRUE(fm::midi_timing(k.ticks_per_quarter, k.ticks_per_second, t)) << k.ticks_per_second;
        EXPECT_EQ(t.division, k.division) << k.ticks_per_quarter << " " << k.ticks_per_second;
        EXPECT_EQ(t.tempo, k.tempo) << k.ticks_per_quarter << " " << k.ticks_per_second;
    }
}

TEST(MidiTiming, SomeRatesCannotBeTimedExactly) {
    fm::MidiTiming t;
    // With no ticks in a second a tick has no length, whatever the quarter is.
    EXPECT_FALSE(fm::midi_timing(48, 0, t));
    // 32769 shares no factor with 1 000 000 and is above the largest division.
    EXPECT_FALSE(fm::midi_timing(0, 32769, t));
}

TEST(PanPosition, FromTheTwoSides) {
    // The arguments are left, then right. Both off gives the same centre as both on, so pan alone
    // cannot tell the two apart.
    EXPECT_EQ(fm::pan_position(true, false), 0);
    EXPECT_EQ(fm::pan_position(false, true), 127);
    EXPECT_EQ(fm::pan_position(true, true), 64);
    EXPECT_EQ(fm::pan_position(false, false), 64);
}

TEST(ExportMidi, TextsTempoMarkerAndOneChannel) {
    fm::OrkModule m = module_with_music(
        {0x00, 0x90, 0x3C, 0x40, 0x30, 0x3C, 0x00, 0x00, 0xB0, 0x66, 0x51, 0x00, 0xFF, 0x2F, 0x00});
    m.title_offset = 40, m.title = "T";
    m.remark_offset = 42, m.remark = "ok";
    fm::MidiFile midi;
    std::string error;
    ASSERT_TRUE(fm::export_midi(m, midi, error)) << error;
    // The marker, controller 102 with value 0x51, leaves the channel track and becomes the text 81
    // in the first one. The note off came by running status and gets its status byte 0x90 written
    // out.
    const Bytes expected = cat({
        {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0, 48},
        track(cat({{0x00, 0xFF, 0x03, 0x01, 'T'},
                   {0x00, 0xFF, 0x01, 0x02, 'o', 'k'},
                   kTempo500000,
                   {0x30, 0xFF, 0x06, 0x02, '8', '1'},
                   {0x00, 0xFF, 0x2F, 0x00}})),
        track(cat(
            {kChannel1Name, {0x00, 0x90, 0x3C, 0x40}, {0x30, 0x90, 0x3C, 0x00}, {0x00, 0xFF, 0x2F, 0x00}})),
    });
    EXPECT_EQ(midi.bytes, expected);
    EXPECT_TRUE(midi.warnings.empty());
}

TEST(ExportMidi, EmptyMusicGivesTheFirstTrackOnly) {
    fm::MidiFile midi;
    std::string error;
    ASSERT_TRUE(fm::export_midi(module_with_music({0x00, 0xFF, 0x2F, 0x00}), midi, error));
    // The track count in the header is 1: without a channel event there is no channel track.
    EXPECT_EQ(midi.bytes, cat({{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 0, 48},
                               track(cat({kTempo500000, {0x00, 0xFF, 0x2F, 0x00}}))}));
}

TEST(ExportMidi, SidesBecomePanAndModesText) {
    // Channel 3: right side only (pan 127) as one pair at tick 0; at tick 16
    // the left side on by itself (both: 64), melody mode, program 133.
    const fm::OrkModule m = module_with_music({0x00, 0xB2, 0x6A, 0x40, 0x00, 0x6A, 0x20, 0x10, 0x6A, 0x60,
                                               0x00, 0x67, 0x00, 0x00, 0xC2, 0x85, 0x00, 0xFF, 0x2F, 0x00});
    fm::MidiFile midi;
    std::string error;
    ASSERT_TRUE(fm::export_midi(m, midi, error)) << error;
    // The two side changes at tick 0 come out as a single pan event. The mode has no MIDI
    // controller here and becomes text in the first track.
    const Bytes expected = cat({
        {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0, 48},
        track(cat({kTempo500000,
                   {0x10, 0xFF, 0x01, 0x0B, 'm', 'e', 'l', 'o', 'd', 'y', ' ', 'm', 'o', 'd', 'e'},
                   {0x00, 0xFF, 0x2F, 0x00}})),
        track(cat({{0x00, 0xFF, 0x03, 0x09, 'c', 'h', 'a', 'n', 'n', 'e', 'l', ' ', '3'},
                   {0x00, 0xB2, 0x0A, 0x7F},
                   {0x10, 0xB2, 0x0A, 0x40},
                   {0x00, 0xC2, 0x7F},
                   {0x00, 0xFF, 0x2F, 0x00}})),
    });
    EXPECT_EQ(midi.bytes, expected);
    // A data byte above 127 would read as a status byte, so program 133 is written as 0x7F. The
    // export still succeeds and reports the change.
    ASSERT_EQ(midi.warnings.size(), 1u);
    EXPECT_EQ(midi.warnings[0], "1 data byte(s) above 127 were written as 127");
}

TEST(ExportMidi, ChannelTracksEndWithTheMusic) {
    // The note ends at 20, the music at 300 (0x82 0x18 = 280 ticks later).
    const fm::OrkModule m =
        module_with_music({0x00, 0x9F, 0x30, 0x7F, 0x14, 0x30, 0x00, 0x82, 0x18, 0xFF, 0x2F, 0x00});
    fm::MidiFile midi;
    std::string error;
    ASSERT_TRUE(fm::export_midi(m, midi, error)) << error;
    const Bytes tail = {0x00, 0x9F, 0x30, 0x7F, 0x14, 0x9F, 0x30, 0x00, 0x82, 0x18, 0xFF, 0x2F, 0x00};
    // The subtraction from end() below needs a file at least as long as the tail.
    ASSERT_GE(midi.bytes.size(), tail.size());
    EXPECT_EQ(Bytes(midi.bytes.end() - static_cast<long>(tail.size()), midi.bytes.end()), tail);
    const Bytes first_end = {0x82, 0x2C, 0xFF, 0x2F, 0x00};  // 300 ticks after the tempo
    // The channel track ends with the delta 0x82 0x18, so a match for 0x82 0x2C comes from the
    // first track.
    EXPECT_NE(std::search(midi.bytes.begin(), midi.bytes.end(), first_end.begin(), first_end.end()),
              midi.bytes.end());
}

TEST(ExportMidi, RefusesDamagedMusic) {
    fm::MidiFile midi;
    std::string error;
    // The third event starts at byte 7 with its delta, and the running note on lacks a data byte
    // after 0x45. The two events read before it must leave no partial file.
    EXPECT_FALSE(fm::export_midi(module_with_music({0x00, 0x90, 0x3C, 0x40, 0x30, 0x3C, 0x00, 0x00, 0x45}),
                                 midi, error));
    EXPECT_EQ(error, "damaged: truncated event at music byte 7");
    EXPECT_TRUE(midi.bytes.empty());
}

}  // namespace
