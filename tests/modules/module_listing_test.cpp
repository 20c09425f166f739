/*
 * Checks the readable listing of a module, from single values up to whole lines of text and JSON.
 * The helpers build a 40-byte header with a music block behind it, which read_module_contents
 * turns into contents that module_listing prints. Reading has three outcomes that the tests keep
 * apart: a file that is no module is refused, wrong offsets keep the header but give no events,
 * and damaged music keeps the events before the damage.
 */
#include "modules/module_listing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A module of no texts and no instruments at 96 ticks per second with
// `music` from offset 40.
Bytes module_with_music(const Bytes& music) {
    // The words are little-endian: version, instrument offset 0, music offset 40, 48 ticks a
    // quarter, 96 ticks a second.
    Bytes m = {'O', 'R', 'K', 'A', 1, 1, 0, 0, 40, 0, 48, 0, 96, 0};
    // The zeros from byte 14 to 37 stand for no texts, no channels in use and no instruments. The
    // tempo then fills bytes 38 and 39, so the music begins at 40 as the header says.
    m.resize(38, 0);
    m.insert(m.end(), {120, 0});
    m.insert(m.end(), music.begin(), music.end());
    return m;
}

Bytes with_end(Bytes music) {
    // The delta is 0, so the end of track falls on the tick of the last event before it.
    music.insert(music.end(), {0x00, 0xFF, 0x2F, 0x00});
    return music;
}

void put_word(Bytes& m, std::size_t at, unsigned value) {
    // Low byte first, as the header stores its words: 300 becomes 0x2C, 0x01. Both bytes must
    // already exist in the vector.
    m[at] = static_cast<uint8_t>(value & 0xFF);
    m[at + 1] = static_cast<uint8_t>(value >> 8);
}

std::string events_only(const Bytes& file) {
    fm::ModuleContents c;
    std::string error;
    // Damaged music still counts as a successful read, so this check passes for it and the damage
    // shows up in the listing instead.
    EXPECT_TRUE(fm::read_module_contents(file, c, error)) << error;
    return fm::module_listing(c, {.events_only = true, .json = false});
}

TEST(NoteName, CountsOctavesFromCFourAtSixty) {
    // The octave is note / 12 - 1 and the remainder picks the name: 70 is 5 * 12 + 10, so A# in
    // octave 4. Black keys are named as sharps.
    const struct {
        int note;
        const char* name;
    } cases[] = {{0, "C-1"},  {11, "B-1"}, {12, "C0"},  {59, "B3"}, {60, "C4"},
                 {61, "C#4"}, {69, "A4"},  {70, "A#4"}, {127, "G9"}};
    for (const auto& c : cases) EXPECT_EQ(fm::note_name(c.note), c.name) << c.note;
}

TEST(SideSetting, BitSixPicksTheLeftSideBitFiveTurnsItOn) {
    // The lower five bits have no say: 0x1F reads like 0x00, and 0x7F like 0x60.
    const struct {
        uint8_t value;
        bool left, on;
    } cases[] = {{0x60, true, true},   {0x40, true, false}, {0x20, false, true},
                 {0x00, false, false}, {0x7F, true, true},  {0x1F, false, false}};
    for (const auto& c : cases) {
        const fm::SideSetting s = fm::side_setting(c.value);
        // The braces turn the byte into an int, so a failure prints a number and not a character.
        EXPECT_EQ(s.left, c.left) << int{c.value};
        EXPECT_EQ(s.on, c.on) << int{c.value};
    }
}

TEST(RegisterSet, DecodesEachOperatorFromItsHalfOfEveryPair) {
    // Bytes 0 to 9 are pairs, the modulator's byte first and the carrier's second. Byte 10 belongs
    // to both operators, and the rest is zero.
    const fm::RegisterSet set = {0x21, 0xD2, 0x8F, 0x00, 0xF2, 0xA3, 0x44, 0x5C,
                                 0x01, 0x03, 0x0D, 0,    0,    0,    0,    0};
    const fm::RegisterSetFields f = fm::decode_register_set(set);
    const fm::OperatorFields& m = f.modulator;
    // 0x21 has bit 5 set for sustained and a low half of 1 for the multiplier. The carrier's 0xD2
    // has bits 7, 6 and 4 set and a multiplier of 2, so the two bytes together show each flag both
    // on and off.
    EXPECT_FALSE(m.tremolo);
    EXPECT_FALSE(m.vibrato);
    EXPECT_TRUE(m.sustained);
    EXPECT_FALSE(m.key_scale_rate);
    EXPECT_EQ(m.multiplier, 1);
    // 0x8F splits unevenly: the top two bits give 2, the lower six give 15.
    EXPECT_EQ(m.key_scale_level, 2);
    EXPECT_EQ(m.total_level, 15);
    EXPECT_EQ(m.attack, 15);
    EXPECT_EQ(m.decay, 2);
    EXPECT_EQ(m.sustain, 4);
    EXPECT_EQ(m.release, 4);
    EXPECT_EQ(m.waveform, 1);
    const fm::OperatorFields& c = f.carrier;
    EXPECT_TRUE(c.tremolo);
    EXPECT_TRUE(c.vibrato);
    EXPECT_FALSE(c.sustained);
    EXPECT_TRUE(c.key_scale_rate);
    EXPECT_EQ(c.multiplier, 2);
    EXPECT_EQ(c.key_scale_level, 0);
    EXPECT_EQ(c.total_level, 0);
    EXPECT_EQ(c.attack, 10);
    EXPECT_EQ(c.decay, 3);
    EXPECT_EQ(c.sustain, 5);
    EXPECT_EQ(c.release, 12);
    EXPECT_EQ(c.waveform, 3);
    // 0x0D is 1101 in binary: bit 0 is the connection, and the three bits above it are the
    // feedback, 110 or 6.
    EXPECT_EQ(f.feedback, 6);
    EXPECT_EQ(f.connection, 1);
}

TEST(JsonString, EscapesQuotesControlsAndHighBytes) {
    const struct {
        std::string bytes, json;
    } cases[] = {
        {"", R"("")"},
        {"Evening Song", R"("Evening Song")"},
        {"a\"b\\c", R"("a\"b\\c")"},
        {"\n\t\r", R"("\n\t\r")"},
        {"\x01\x1F\x7F", R"("\u0001\u001f\u007f")"},
        {"\xE9t\xFF", R"("\u00e9t\u00ff")"},
    };
    for (const auto& c : cases) EXPECT_EQ(fm::json_string(c.bytes), c.json) << c.json;
}

TEST(ReadModuleContents, RefusesWhatIsNoModule) {
    Bytes wrong_magic = module_with_music(with_end({}));
    wrong_magic[3] = 'B';
    const Bytes header = module_with_music({});
    // An empty music block leaves exactly the 40 header bytes, so this is one byte too short.
    const Bytes cut_header(header.begin(), header.end() - 1);
    const Bytes cases[] = {{}, {'O', 'R', 'K'}, cut_header, wrong_magic};
    for (const Bytes& file : cases) {
        fm::ModuleContents c;
        std::string error;
        EXPECT_FALSE(fm::read_module_contents(file, c, error)) << file.size();
        EXPECT_FALSE(error.empty());
    }
}

TEST(ReadModuleContents, KeepsTheHeaderOfAModuleWhoseOffsetsAreWrong) {
    // The file has 44 bytes, 40 of header and 4 of music. The member pointer lets one loop check
    // that the wrong value itself is kept, so that a listing can still show it.
    const struct {
        std::size_t at;
        uint16_t value;
        uint16_t fm::OrkModule::*field;
    } cases[] = {
        {8, 300, &fm::OrkModule::music_offset},  // past the end
        {8, 20, &fm::OrkModule::music_offset},   // inside the header
        {12, 0, &fm::OrkModule::ticks_per_second}, {14, 200, &fm::OrkModule::title_offset},  // past the end
        {36, 2, &fm::OrkModule::instrument_count},  // two sets at offset 0
    };
    for (const auto& k : cases) {
        Bytes file = module_with_music(with_end({}));
        put_word(file, k.at, k.value);
        fm::ModuleContents c;
        std::string error;
        // The read succeeds because the header is readable; structure_sound and damage carry the
        // bad news, and no event is read.
        ASSERT_TRUE(fm::read_module_contents(file, c, error)) << k.at;
        EXPECT_FALSE(c.structure_sound) << k.at;
        EXPECT_FALSE(c.damage.empty()) << k.at;
        EXPECT_TRUE(c.events.empty()) << k.at;
        EXPECT_EQ(c.module.*k.field, k.value) << k.at;
        // The tempo is the last word of the header, so it shows that reading went on past the
        // wrong field.
        EXPECT_EQ(c.module.tempo, 120) << k.at;
    }
}

TEST(ReadModuleContents, ReadsEventsUpToTheDamage) {
    // The end of track counts as an event, hence 2 for one note with an end. An offset in a
    // message is where the failing event starts, its delta included: in the second case the events
    // begin at 0, 4 and 7.
    const struct {
        Bytes music;
        std::size_t events;
        std::string damage;
    } cases[] = {
        {with_end({0x00, 0x90, 0x3C, 0x40}), 2, ""},
        {{0x00, 0x90, 0x3C, 0x40, 0x30, 0x3C, 0x00, 0x00, 0x45}, 2, "truncated event at music byte 7"},
        {{0x00, 0x3C, 0x40}, 0, "data byte with no running status at music byte 0"},
        {{0x00, 0x90, 0x3C, 0x40}, 1, "no end of track at music byte 4"},
        {{}, 0, "no end of track at music byte 0"},
        {{0x00, 0xF5, 0x00}, 0, "unknown status byte 0xF5 at music byte 0"},
    };
    for (const auto& k : cases) {
        fm::ModuleContents c;
        std::string error;
        ASSERT_TRUE(fm::read_module_contents(module_with_music(k.music), c, error));
        // Damage inside the music does not make the structure unsound; that flag is about the
        // header and the blocks it points to.
        EXPECT_TRUE(c.structure_sound);
        EXPECT_EQ(c.events.size(), k.events) << k.damage;
        EXPECT_EQ(c.damage, k.damage);
    }
}

TEST(ReadModuleContents, EndTickIsThatOfTheEndOfTrack) {
    fm::ModuleContents c;
    std::string error;
    // 200 ticks (0x81 0x48), then the end of track 16 ticks later.
    ASSERT_TRUE(fm::read_module_contents(
        module_with_music({0x81, 0x48, 0x90, 0x3C, 0x40, 0x10, 0xFF, 0x2F, 0x00}), c, error));
    // The delay before the end of track counts towards the length, so silence after the last note
    // is kept.
    EXPECT_EQ(c.end_tick, 216u);
    EXPECT_EQ(c.events.back().kind, fm::Event::Kind::end_of_track);
}

// One event before the end of track, at 96 ticks per second: its line.
TEST(Listing, NamesEveryKindOfEvent) {
    // The columns are tick, seconds, channel and text. Channels count from 1, so status 0x85 is
    // channel 6, and events without a channel show a dash. A note on with velocity 0 is listed as
    // a note off without a velocity. Pitch bend has its low seven bits first: 0x00, 0x40 is 64 *
    // 128 = 8192.
    const struct {
        Bytes event;
        std::string line;
    } cases[] = {
        {{0x00, 0x90, 0x3C, 0x40}, "       0      0.000        1  note on 60 (C4) velocity 64"},
        {{0x06, 0x90, 0x3D, 0x00}, "       6      0.063        1  note off 61 (C#4)"},
        {{0x60, 0x85, 0x00, 0x40}, "      96      1.000        6  note off 0 (C-1) velocity 64"},
        {{0x81, 0x00, 0xAF, 0x7F, 0x10}, "     128      1.333       16  key pressure 127 (G9) value 16"},
        {{0x00, 0xB0, 0x07, 0x64}, "       0      0.000        1  controller 7 value 100"},
        {{0x00, 0xB0, 0x66, 0xFF}, "       0      0.000        1  controller 102 value 255: marker 255"},
        {{0x00, 0xB0, 0x67, 0x01}, "       0      0.000        1  controller 103 value 1: mode percussion"},
        {{0x00, 0xB0, 0x67, 0x05}, "       0      0.000        1  controller 103 value 5: mode unknown"},
        {{0x00, 0xB0, 0x6A, 0x20}, "       0      0.000        1  controller 106 value 32: right side on"},
        {{0x00, 0xB0, 0x6A, 0x7F}, "       0      0.000        1  controller 106 value 127: left side on"},
        {{0x00, 0xC3, 0x05}, "       0      0.000        4  program change 5"},
        {{0x00, 0xD0, 0x40}, "       0      0.000        1  channel pressure 64"},
        {{0x00, 0xE0, 0x00, 0x40}, "       0      0.000        1  pitch bend 8192"},
        {{0x00, 0xFF, 0x01, 0x02, 'h', 'i'}, "       0      0.000        -  meta 0x01 length 2"},
        {{0x00, 0xF0, 0x03, 0x01, 0x02, 0xF7}, "       0      0.000        -  sysex 0xF0 length 3"},
    };
    for (const auto& k : cases) {
        const std::string listing = events_only(module_with_music(with_end(k.event)));
        // The end of track added by with_end has a line of its own, so the comparison stops at the
        // first line break.
        EXPECT_EQ(listing.substr(0, listing.find('\n')), k.line);
    }
}

TEST(Listing, SecondsAreRoundedHalfUp) {
    // At 96 ticks per second: 1 tick is 10.42 ms, 6 ticks 62.5 ms exactly,
    // 95 ticks 989.58 ms; 95 + 16624 (0x81 0x81 0x70) = 16719 ticks are
    // 174.15625 s.
    const std::string listing =
        events_only(module_with_music({0x01, 0xFF, 0x01, 0x00, 0x05, 0xFF, 0x01, 0x00, 0x59, 0xFF, 0x01, 0x00,
                                       0x81, 0x81, 0x70, 0xFF, 0x2F, 0x00}));
    // The deltas 1, 5 and 89 add up to ticks 1, 6 and 95. Tick 6 is the tie: rounding to the even
    // digit would print 0.062.
    EXPECT_EQ(listing,
              "       1      0.010        -  meta 0x01 length 0\n"
              "       6      0.063        -  meta 0x01 length 0\n"
              "      95      0.990        -  meta 0x01 length 0\n"
              "   16719    174.156        -  end of track\n");
}

TEST(Listing, DamageEndsTheListingWithOneLine) {
    // The final 0x00 is the delta of an event that never comes, and that event starts at byte 4.
    const std::string listing = events_only(module_with_music({0x00, 0x90, 0x3C, 0x40, 0x00}));
    EXPECT_EQ(listing,
              "       0      0.000        1  note on 60 (C4) velocity 64\n"
              "damaged: truncated event at music byte 4\n");
}

TEST(Listing, JsonOfAnEmptyMusicBlock) {
    fm::ModuleContents c;
    std::string error;
    ASSERT_TRUE(fm::read_module_contents(module_with_music(with_end({})), c, error));
    // JSON gives seconds six decimals where the text has three, and the status as a decimal
    // number, 255 for 0xFF. The error key is present without damage too, as null.
    EXPECT_EQ(fm::module_listing(c, {.events_only = true, .json = true}),
              "{\n"
              "  \"events\": [\n"
              "    {\"tick\": 0, \"seconds\": 0.000000, \"offset\": 0, \"status\": 255, "
              "\"kind\": \"end_of_track\"}\n"
              "  ],\n"
              "  \"error\": null\n"
              "}\n");
}

}  // namespace
