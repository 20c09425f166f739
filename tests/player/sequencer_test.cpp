#include "player/sequencer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using fm::Sequencer;

struct Write {
    uint64_t frame;
    uint8_t reg, value;
};
struct Pan {
    uint64_t frame;
    int channel;
    bool left, right;
};

// A sequencer whose register writes and pan changes are recorded. The
// writes of the chip's start-up are dropped.
struct Recorded {
    Sequencer seq;
    std::vector<Write> writes;
    std::vector<Pan> pans;

    explicit Recorded(uint32_t divisor = 12428) {
        seq.set_clock(divisor);
        seq.set_write_hook([this](uint64_t f, uint8_t r, uint8_t v) { writes.push_back({f, r, v}); });
        seq.set_pan_hook([this](uint64_t f, int c, bool l, bool r) { pans.push_back({f, c, l, r}); });
    }
    // The block is kept here, exactly sized, for as long as it plays.
    void start(const Bytes& music) {
        block = std::make_unique<Bytes>(music);
        start_at(*block);
    }
    void start_at(const Bytes& music) {
        seq.start(music.data(), music.size());
        writes.clear();
        pans.clear();
    }
    std::unique_ptr<Bytes> block;
    // Renders in pieces of `step` frames until the end (or `limit` frames).
    std::vector<int16_t> run(std::size_t limit = std::size_t{10} * fm::Synth::kSampleRate,
                             std::size_t step = 1000) {
        std::vector<int16_t> out;
        std::vector<int16_t> buf(2 * step);
        while (out.size() / 2 < limit) {
            const std::size_t n = seq.render(buf.data(), std::min(step, limit - out.size() / 2));
            out.insert(out.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(2 * n));
            if (n == 0) break;
        }
        return out;
    }
    std::vector<Write> to(uint8_t reg) const {
        std::vector<Write> w;
        for (const Write& x : writes)
            if (x.reg == reg) w.push_back(x);
        return w;
    }
    // Key-ons: writes to 0xB0..0xB8 with the key bit set, as voice numbers.
    std::vector<int> keyed_voices() const {
        std::vector<int> v;
        for (const Write& x : writes)
            if (x.reg >= 0xB0 && x.reg <= 0xB8 && (x.value & 0x20)) v.push_back(x.reg - 0xB0);
        return v;
    }
};

int peak(const std::vector<int16_t>& s, std::size_t from_frame, std::size_t to_frame) {
    int p = 0;
    for (std::size_t i = 2 * from_frame; i < std::min(s.size(), 2 * to_frame); ++i)
        p = std::max(p, std::abs(int{s[i]}));
    return p;
}

// The synthesizer may still be the silent stand-in; checks of the sound
// itself need the real one.
bool synth_makes_sound() {
    Sequencer seq;
    const Bytes music = {0x00, 0x90, 0x45, 0x7F, 0x60, 0x45, 0x00, 0x00, 0xFF, 0x2F, 0x00};
    seq.start(music.data(), music.size());
    std::vector<int16_t> out(std::size_t{2} * 4000);
    seq.render(out.data(), 4000);
    return peak(out, 0, 4000) > 0;
}

const Bytes kEnd = {0x00, 0xFF, 0x2F, 0x00};

Bytes cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(TickClock, FramesFromTicksKeepTheFraction) {
    struct Case {
        uint64_t tick;
        uint32_t divisor;
        uint64_t frame;
    };
    // frame = floor(tick * divisor * 49716 / 1193180)
    const Case cases[] = {
        {0, 12428, 0},      {1, 12428, 517},                       // 517.84
        {48, 12428, 24856},                                        // 24856.08
        {96, 12428, 49712},                                        // 96.007 ticks per second: just under 1 s
        {20, 59659, 49716},                                        // 20 ticks at 20 per second, exactly 1 s
        {128, 9321, 49712},                                        // 49712.17
        {1, 0, 2730},                                              // divisor 0 is 65536: 2730.68
        {1, 65536, 2730},   {4294967295u, 12428, 2224084686893u},  // no overflow on long pieces
    };
    for (const Case& c : cases)
        EXPECT_EQ(fm::tick_to_frame(c.tick, c.divisor), c.frame) << c.tick << " at " << c.divisor;
    EXPECT_EQ(fm::divisor_for_tick_rate(96), 12428u);
    EXPECT_EQ(fm::divisor_for_tick_rate(20), 59659u);
    EXPECT_EQ(fm::divisor_for_tick_rate(128), 9321u);
    EXPECT_NEAR(fm::tick_to_seconds(96, 12428), 0.99992, 0.00001);
}

TEST(NotePitch, ClosestFnumberInTheMostPreciseBlock) {
    struct Case {
        int note;
        uint16_t fnum;
        uint8_t block;
    };
    // F = 440 * 2^((n-69)/12) * 2^(20-block) / 49716, rounded, at most 1023;
    // never block 0, where the chip drops the F-number's lowest bit.
    const Case cases[] = {
        {69, 580, 4},                                 // 440 Hz: 580.04
        {60, 690, 3},                                 // 261.63 Hz: 689.8
        {61, 731, 3},  {36, 690, 1},   {21, 290, 1},  // 27.5 Hz: 290.02
        {0, 86, 1},                                   // 8.18 Hz: 85.96
        {108, 690, 7}, {127, 1023, 7},                // 12.5 kHz is above the chip's reach
    };
    for (const Case& c : cases) {
        const fm::Pitch p = fm::note_pitch(c.note);
        EXPECT_EQ(p.fnum, c.fnum) << c.note;
        EXPECT_EQ(p.block, c.block) << c.note;
    }
}

TEST(Velocity, AttenuationInChipSteps) {
    // 40 * log10(127 / v) dB in steps of 0.75 dB.
    const std::pair<int, int> cases[] = {{127, 0}, {100, 6}, {64, 16}, {32, 32}, {1, 112}};
    for (auto [velocity, steps] : cases) EXPECT_EQ(fm::velocity_attenuation(velocity), steps) << velocity;
}

TEST(Sequencer, NotesFallOnTheirFrames) {
    Recorded r;
    // A4 at tick 0, off 96 ticks later (running status), end at 192.
    r.start(cat({0x00, 0x90, 0x45, 0x7F, 0x60, 0x45, 0x00, 0x60, 0x90, 0x45, 0x7F},
                cat({0x30, 0x45, 0x00}, kEnd)));
    r.run();
    const auto b0 = r.to(0xB0);
    ASSERT_EQ(b0.size(), 2u);
    EXPECT_EQ(b0[0].frame, 0u);
    EXPECT_EQ(b0[0].value, 0x32);  // key on, block 4, F-number 580 (high bits 2)
    EXPECT_EQ(b0[1].frame, 49712u);
    EXPECT_EQ(b0[1].value, 0x12);  // key off
    // The second note takes a free voice: voice 0 was released before 1..8
    // were ever used, so voice 1 (never used) is chosen over it.
    EXPECT_EQ(r.to(0xB1).size(), 2u);
    const auto a0 = r.to(0xA0);
    ASSERT_EQ(a0.size(), 1u);
    EXPECT_EQ(a0[0].value, 0x44);
    const auto b1 = r.to(0xB1);
    EXPECT_EQ(b1[0].frame, 99424u);   // tick 192
    EXPECT_EQ(b1[1].frame, 124280u);  // tick 240: 124280.4
}

TEST(Sequencer, LengthIsTheEndOfTrackPlusTheRelease) {
    Recorded r;
    r.start(cat({0x00, 0x90, 0x45, 0x7F, 0x60, 0x45, 0x00}, kEnd));
    const auto out = r.run();
    EXPECT_EQ(r.seq.state(), Sequencer::State::finished);
    EXPECT_EQ(r.seq.status(), 0);
    EXPECT_GE(out.size() / 2, 49712u);
    EXPECT_LE(out.size() / 2, 49712u + Sequencer::kReleaseLimitFrames);
}

TEST(Sequencer, ProgramChangeLoadsTheRegisterSet) {
    Recorded r;
    const fm::RegisterSet sets[2] = {
        {},
        {0x01, 0x02, 0x43, 0x04, 0x05, 0x06, 0x07, 0x08, 0x01, 0x02, 0x0B, 0, 0, 0, 0, 0},
    };
    r.seq.set_instruments(sets, 2);
    // Program 1 on channel 2, two notes with running status, and a channel
    // without a program change, which gets the default set.
    r.start(cat({0x00, 0xC1, 0x01, 0x00, 0x91, 0x3C, 0x7F, 0x00, 0x3E, 0x7F, 0x00, 0x92, 0x40, 0x7F}, kEnd));
    r.run(10);
    auto value = [&](uint8_t reg, std::size_t nth = 0) -> int {
        const auto w = r.to(reg);
        return nth < w.size() ? w[nth].value : -1;
    };
    // Voice 0: modulator slot 0, carrier slot 3.
    EXPECT_EQ(value(0x20), 0x01);
    EXPECT_EQ(value(0x23), 0x02);
    EXPECT_EQ(value(0x40), 0x43);
    EXPECT_EQ(value(0x43), 0x04);
    EXPECT_EQ(value(0x60), 0x05);
    EXPECT_EQ(value(0x63), 0x06);
    EXPECT_EQ(value(0x80), 0x07);
    EXPECT_EQ(value(0x83), 0x08);
    EXPECT_EQ(value(0xE0), 0x01);
    EXPECT_EQ(value(0xE3), 0x02);
    EXPECT_EQ(value(0xC0), 0x0B);
    // Voice 1 (slots 1 and 4) for the running-status note.
    EXPECT_EQ(value(0x21), 0x01);
    EXPECT_EQ(value(0x24), 0x02);
    EXPECT_EQ(value(0xC1), 0x0B);
    EXPECT_EQ(value(0xA1), 0x06);  // note 62: F-number 774
    // Voice 2 (slots 2 and 5) plays the default set.
    EXPECT_EQ(value(0x22), fm::kDefaultRegisterSet[0]);
    EXPECT_EQ(value(0x42), fm::kDefaultRegisterSet[2]);
    EXPECT_EQ(value(0x45), fm::kDefaultRegisterSet[3]);
    EXPECT_EQ(value(0xC2), fm::kDefaultRegisterSet[10]);
    EXPECT_EQ(r.keyed_voices(), (std::vector<int>{0, 1, 2}));
}

TEST(Sequencer, ProgramWithoutARegisterSetPlaysTheDefault) {
    Recorded r;
    const fm::RegisterSet one = {0x11};
    r.seq.set_instruments(&one, 1);
    r.start(cat({0x00, 0xC0, 0x05, 0x00, 0x90, 0x3C, 0x7F}, kEnd));
    r.run(10);
    ASSERT_FALSE(r.to(0x20).empty());
    EXPECT_EQ(r.to(0x20)[0].value, fm::kDefaultRegisterSet[0]);
}

TEST(Sequencer, MarkersSetTheStatus) {
    Recorded r;
    // Marker 80 at tick 0, 200 at tick 96, 0 (ignored) at 192, end at 288.
    r.start(cat({0x00, 0xB0, 0x66, 0x50, 0x60, 0x66, 0xC8, 0x60, 0x66, 0x00, 0x60}, {0xFF, 0x2F, 0x00}));
    EXPECT_EQ(r.seq.status(), 0xFF);
    r.run(1);
    EXPECT_EQ(r.seq.status(), 0x50);
    r.run(49712 - 1);  // frame 49712 not played yet
    EXPECT_EQ(r.seq.status(), 0x50);
    r.run(1);
    EXPECT_EQ(r.seq.status(), 200);
    r.run(49713);  // past tick 192
    EXPECT_EQ(r.seq.status(), 200);
    r.run();
    EXPECT_EQ(r.seq.status(), 0);
}

TEST(Sequencer, EndOfTrackWaitsAtMostTwoSecondsForTheSound) {
    // A note that never dies away (sustained, release rate 0), never
    // released by the music.
    const fm::RegisterSet endless = {0x21, 0x21, 0x3F, 0x00, 0xF0, 0xF0, 0x00, 0x00, 0, 0, 0x00};
    Recorded r;
    r.seq.set_instruments(&endless, 1);
    r.start(cat({0x00, 0xC0, 0x00, 0x00, 0x90, 0x45, 0x7F, 0x60}, {0xFF, 0x2F, 0x00}));
    const auto out = r.run();
    EXPECT_EQ(r.seq.status(), 0);
    EXPECT_LE(out.size() / 2, 49712u + Sequencer::kReleaseLimitFrames);
    // The end of track released the note.
    const auto b0 = r.to(0xB0);
    ASSERT_EQ(b0.size(), 2u);
    EXPECT_EQ(b0[1].frame, 49712u);
    EXPECT_EQ(b0[1].value & 0x20, 0);
    ASSERT_TRUE(synth_makes_sound()) << "the synthesizer renders silence";
    EXPECT_EQ(out.size() / 2, 49712u + Sequencer::kReleaseLimitFrames);
    EXPECT_GT(peak(out, 49712 + 90000, 49712 + 91000), 0);          // still sounding, then cut
    EXPECT_LT(peak(out, out.size() / 2 - 8, out.size() / 2), 200);  // faded, no click
}

TEST(Sequencer, DefaultInstrumentDiesAwayWithinTheLimit) {
    Recorded r;
    r.start(cat({0x00, 0x90, 0x45, 0x7F, 0x60, 0x45, 0x00}, kEnd));
    const auto out = r.run();
    ASSERT_TRUE(synth_makes_sound()) << "the synthesizer renders silence";
    EXPECT_GT(peak(out, 1000, 49000), 1000);
    EXPECT_LT(out.size() / 2, 49712u + Sequencer::kReleaseLimitFrames - Sequencer::kFadeFrames);
}

TEST(Sequencer, StopSilencesWithinTenMilliseconds) {
    Recorded r;
    auto music = std::make_unique<Bytes>(cat({0x00, 0x90, 0x45, 0x7F, 0x83, 0x60, 0x45, 0x00}, kEnd));
    r.start_at(*music);
    const auto before = r.run(24858);
    r.seq.stop();
    EXPECT_EQ(r.seq.status(), 0);
    music.reset();  // the block is not read after stop
    const auto after = r.run();
    EXPECT_LE(after.size() / 2, 497u);  // 10 ms
    EXPECT_EQ(r.seq.state(), Sequencer::State::finished);
    std::vector<int16_t> more(std::size_t{2} * 100);
    EXPECT_EQ(r.seq.render(more.data(), 100), 0u);
    ASSERT_TRUE(synth_makes_sound()) << "the synthesizer renders silence";
    EXPECT_GT(peak(before, 20000, 24858), 1000);
    EXPECT_LT(peak(after, after.size() / 2 - 4, after.size() / 2), 100);
}

TEST(Sequencer, DamagedBlockEndsWithStatusZero) {
    // The music ends where the damage is found: after the last good event.
    struct Case {
        const char* name;
        Bytes block;
        std::string error;
        uint64_t end_frame;
    };
    const Case cases[] = {
        {"truncated",
         {0x00, 0x90, 0x45, 0x7F, 0x60, 0x45, 0x00, 0x00, 0x90, 0x45},
         "truncated event at music byte 7",
         49712},
        {"no status",
         {0x00, 0x90, 0x45, 0x7F, 0x60, 0x45, 0x00, 0x00, 0xFF, 0x01, 0x00, 0x00, 0x45, 0x00},
         "data byte with no running status at music byte 11",
         49712},
        {"no end of track",
         {0x00, 0x90, 0x45, 0x7F, 0x60, 0x45, 0x00},
         "no end of track at music byte 7",
         49712},
    };
    for (const Case& c : cases) {
        Recorded r;
        r.start(c.block);  // a read past its end would be caught
        const auto out = r.run();
        EXPECT_EQ(r.seq.status(), 0) << c.name;
        EXPECT_EQ(r.seq.state(), Sequencer::State::finished) << c.name;
        EXPECT_EQ(r.seq.error(), c.error) << c.name;
        EXPECT_GE(out.size() / 2, c.end_frame) << c.name;
        EXPECT_LE(out.size() / 2, c.end_frame + Sequencer::kReleaseLimitFrames) << c.name;
    }
}

// Ten note-ons, one tick apart, on channel 1: notes 60..69.
Bytes ten_notes() {
    Bytes m = {0x00, 0x90, 60, 0x7F};
    for (uint8_t n = 61; n < 70; ++n) m.insert(m.end(), {0x01, n, 0x7F});
    return m;
}

TEST(Sequencer, TenthNoteStealsTheOldestVoice) {
    Recorded r;
    r.start(cat(ten_notes(), {0x60, 0xFF, 0x2F, 0x00}));
    r.run(20000);
    EXPECT_EQ(r.keyed_voices(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 0}));
    const auto b0 = r.to(0xB0);
    ASSERT_GE(b0.size(), 3u);
    // At tick 9 (frame 4660): voice 0 keyed off, then on with note 69.
    EXPECT_EQ(b0[1].frame, 4660u);
    EXPECT_EQ(b0[1].value, 0x0E);  // note 60 without the key bit
    EXPECT_EQ(b0[2].frame, 4660u);
    EXPECT_EQ(b0[2].value, 0x32);
    EXPECT_EQ(r.to(0xA0).back().value, 0x44);
}

TEST(Sequencer, ReleasedVoiceIsTakenBeforeStealing) {
    Recorded r;
    Bytes m = ten_notes();
    m.resize(m.size() - 3);               // notes 60..68 on all nine voices
    m.insert(m.end(), {0x01, 63, 0x00});  // note 63 (voice 3) ends
    m.insert(m.end(), {0x01, 69, 0x7F});
    r.start(cat(m, kEnd));
    r.run(20000);
    EXPECT_EQ(r.keyed_voices(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 3}));
}

TEST(Sequencer, PercussionModeDrumsOnChannelsTwelveToSixteen) {
    const fm::RegisterSet drum = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x01, 0x02, 0x0C};
    Recorded r;
    r.seq.set_instruments(&drum, 1);
    Bytes m = {
        0x00, 0xBB, 0x67, 0x01,  // percussion mode (controller 103 = 1)
        0x00, 0xCB, 0x00,        // channel 12: the drum set
        0x00, 0xCF, 0x00,        // channel 16 too
        0x00, 0x9B, 36,   0x7F,  // bass drum, note 36
        0x00, 0x9F, 42,   0x7F,  // hi-hat, note 42
        0x00, 0x9C, 60,   0x7F,  // snare, no program: the default drum set
        0x01, 0x9B, 36,   0x00,  // bass drum off
    };
    // Seven melodic notes on channel 1: only voices 0..5 are melodic.
    m.insert(m.end(), {0x00, 0x90, 60, 0x7F});
    for (uint8_t n = 61; n < 67; ++n) m.insert(m.end(), {0x00, n, 0x7F});
    m.insert(m.end(), {0x00, 0xB0, 0x67, 0x00});  // melody mode again
    m.insert(m.end(), {0x00, 0x90, 70, 0x7F});    // voice 6 is free again
    r.start(cat(m, kEnd));
    r.run(10000);

    std::vector<int> bd;
    for (const Write& w : r.to(0xBD)) bd.push_back(w.value);
    EXPECT_EQ(bd, (std::vector<int>{0x20, 0x30, 0x31, 0x39, 0x29, 0x00}));

    auto last = [&](uint8_t reg) -> int {
        const auto w = r.to(reg);
        return w.empty() ? -1 : w.back().value;
    };
    auto first = [&](uint8_t reg) -> int {
        const auto w = r.to(reg);
        return w.empty() ? -1 : w.front().value;
    };
    // Bass drum: both halves into slots 0x10 and 0x13, feedback byte to C6.
    EXPECT_EQ(first(0x30), 0x01);
    EXPECT_EQ(first(0x33), 0x02);
    EXPECT_EQ(first(0x50), 0x03);
    EXPECT_EQ(first(0x53), 0x04);
    EXPECT_EQ(first(0xC6), 0x0C);
    EXPECT_EQ(first(0xA6), 0xB2);  // note 36: F-number 690, block 1
    EXPECT_EQ(first(0xB6), 0x06);  // no key bit in rhythm mode
    // Hi-hat: the modulator half into slot 0x11, pitch on channel 7.
    EXPECT_EQ(first(0x31), 0x01);
    EXPECT_EQ(first(0x51), 0x03);
    EXPECT_EQ(first(0xF1), 0x01);
    EXPECT_EQ(first(0xA7), 0xCF);  // note 42: 975, block 1
    EXPECT_EQ(first(0xB7), 0x07);
    // Snare: modulator half of the default drum set into slot 0x14.
    EXPECT_EQ(first(0x34), fm::kDefaultDrumSet[0]);
    EXPECT_EQ(first(0x54), fm::kDefaultDrumSet[2]);
    EXPECT_EQ(first(0x74), fm::kDefaultDrumSet[4]);
    EXPECT_EQ(last(0xA7), 0xB2);  // note 60 sets channel 7's pitch: 690
    EXPECT_EQ(last(0xB7), 0x0E);  // block 3
    // Melodic voices: 0..5, the seventh note steals voice 0; after melody
    // mode returns, voice 6 takes the next note.
    EXPECT_EQ(r.keyed_voices(), (std::vector<int>{0, 1, 2, 3, 4, 5, 0, 6}));
}

TEST(Sequencer, EveryDrumSoundsWithTheDefaultSet) {
    ASSERT_TRUE(synth_makes_sound()) << "the synthesizer renders silence";
    for (uint8_t channel = 11; channel < 16; ++channel) {
        Recorded r;
        r.start(cat(
            {0x00, 0xB0, 0x67, 0x01, 0x00, static_cast<uint8_t>(0x90 + channel), 48, 0x7F, 0x30, 48, 0x00},
            kEnd));
        const auto out = r.run(24000);
        EXPECT_GT(peak(out, 0, 24000), 300) << "channel " << channel + 1;
    }
}

TEST(Sequencer, VelocityAttenuatesTheCarrier) {
    struct Case {
        uint8_t connection, carrier_level, modulator_level, velocity;
        int carrier, modulator;
    };
    const Case cases[] = {
        {0x00, 0x00, 0x2A, 127, 0x00, 0x2A},      // full velocity: as the set says
        {0x00, 0x00, 0x2A, 64, 0x10, 0x2A},       // +16 steps on the carrier only
        {0x01, 0x00, 0x2A, 64, 0x10, 0x3A},       // additive: the modulator too
        {0x00, 0x50, 0x2A, 32, 0x50 + 32, 0x2A},  // KSL bits kept, 16 + 32 steps
        {0x00, 0x90, 0x2A, 1, 0xBF, 0x2A},        // capped at 63, KSL kept
        {0x01, 0x05, 0x30, 1, 0x3F, 0x3F},
    };
    for (const Case& c : cases) {
        const fm::RegisterSet set = {0x21, 0x21, c.modulator_level, c.carrier_level, 0xF0, 0xF0, 0x07, 0x07,
                                     0,    0,    c.connection};
        Recorded r;
        r.seq.set_instruments(&set, 1);
        r.start(cat({0x00, 0xC0, 0x00, 0x00, 0x90, 0x45, c.velocity}, kEnd));
        r.run(10);
        ASSERT_EQ(r.to(0x43).size(), 1u);
        EXPECT_EQ(r.to(0x43)[0].value, c.carrier) << int{c.velocity};
        EXPECT_EQ(r.to(0x40)[0].value, c.modulator) << int{c.velocity};
    }
}

TEST(Sequencer, SideEventsPanTheChannelsVoices) {
    Recorded r;
    r.start(cat(
        {
            0x00, 0xB0, 0x6A, 0x40,  // channel 1: left off
            0x00, 0x6A, 0x20,        // right on
            0x00, 0x90, 0x45, 0x7F,  // voice 0
            0x00, 0x91, 0x45, 0x7F,  // channel 2, voice 1: both sides
            0x60, 0xB0, 0x6A, 0x60,  // channel 1 left on while it sounds
            0x00, 0x6A, 0x00,        // right off
        },
        kEnd));
    r.run(60000);
    ASSERT_GE(r.pans.size(), 4u);
    EXPECT_EQ(r.pans[0].channel, 0);
    EXPECT_FALSE(r.pans[0].left);
    EXPECT_TRUE(r.pans[0].right);
    EXPECT_EQ(r.pans[1].channel, 1);
    EXPECT_TRUE(r.pans[1].left && r.pans[1].right);
    EXPECT_EQ(r.pans[2].frame, 49712u);
    EXPECT_EQ(r.pans[2].channel, 0);
    EXPECT_TRUE(r.pans[2].left && r.pans[2].right);
    EXPECT_EQ(r.pans[3].channel, 0);
    EXPECT_TRUE(r.pans[3].left);
    EXPECT_FALSE(r.pans[3].right);
}

TEST(Sequencer, ForeignEventsArePassedOver) {
    Recorded r;
    r.start(cat({0x00, 0xA0, 0x45, 0x10, 0x00, 0xD0, 0x10, 0x00, 0xE0, 0x00, 0x60, 0x00, 0xF0, 0x01,
                 0xF7, 0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xB0, 0x07, 0x64,  // volume: not ours
                 0x00, 0x80, 0x45, 0x40},
                kEnd));
    r.run();
    EXPECT_TRUE(r.keyed_voices().empty());
    EXPECT_TRUE(r.seq.error().empty());
    EXPECT_EQ(r.seq.status(), 0);
}

TEST(Sequencer, NoteOffByStatus8n) {
    Recorded r;
    r.start(cat({0x00, 0x90, 0x45, 0x7F, 0x60, 0x80, 0x45, 0x40}, kEnd));
    r.run();
    const auto b0 = r.to(0xB0);
    ASSERT_EQ(b0.size(), 2u);
    EXPECT_EQ(b0[1].frame, 49712u);
    EXPECT_EQ(b0[1].value, 0x12);
}

TEST(Sequencer, StereoPanningReachesTheOutput) {
    ASSERT_TRUE(synth_makes_sound()) << "the synthesizer renders silence";
    Recorded r;
    r.start(cat({0x00, 0xB0, 0x6A, 0x40, 0x00, 0x90, 0x45, 0x7F, 0x60, 0x45, 0x00}, kEnd));
    const auto out = r.run(30000);
    int left = 0, right = 0;
    for (std::size_t i = 0; i + 1 < out.size(); i += 2) {
        left = std::max(left, std::abs(int{out[i]}));
        right = std::max(right, std::abs(int{out[i + 1]}));
    }
    EXPECT_EQ(left, 0);
    EXPECT_GT(right, 1000);
}

}  // namespace
