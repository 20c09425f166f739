// The FM synthesizer against the chip's documented behaviour: pitch, total
// level, envelope rates, key scaling, waveforms, feedback, LFOs, rhythm
// mode, panning and the bookkeeping the driver relies on. Expected values
// are worked out from the documented rules, not taken from renders.
#include "synth/synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <set>
#include <vector>

namespace {

constexpr double kRate = fm::Synth::kSampleRate;
constexpr double kFullScale = 4084;  // one operator at 0 dB

std::vector<int16_t> render(fm::Synth& synth, std::size_t n) {
    std::vector<int16_t> out(n);
    synth.render_mono(out.data(), n);
    return out;
}

// Operator register offset of channel `ch`'s modulator (carrier: + 3).
int modulator_offset(int ch) { return (ch / 3) * 8 + ch % 3; }

struct Op {
    uint8_t reg20 = 0x21;  // EGT, MULT 1
    uint8_t reg40 = 0x00;  // KSL 0, TL 0
    uint8_t reg60 = 0xF0;  // AR 15, DR 0
    uint8_t reg80 = 0x0F;  // SL 0, RR 15
    uint8_t regE0 = 0x00;  // sine
};

void write_op(fm::Synth& synth, int offset, const Op& op) {
    synth.write(static_cast<uint8_t>(0x20 + offset), op.reg20);
    synth.write(static_cast<uint8_t>(0x40 + offset), op.reg40);
    synth.write(static_cast<uint8_t>(0x60 + offset), op.reg60);
    synth.write(static_cast<uint8_t>(0x80 + offset), op.reg80);
    synth.write(static_cast<uint8_t>(0xE0 + offset), op.regE0);
}

// A modulator that is keyed with its channel but never sounds: attack rate
// 0 keeps it fully attenuated, and the half-sine gives 0 there where the
// sine's inverted half would give -1 and nudge the carrier's phase.
const Op kSilentModulator{0x00, 0x3F, 0x00, 0x0F, 0x01};

// Channel `ch` as a lone carrier `car` at F-number/block, not yet keyed.
void lone_carrier(fm::Synth& synth, const Op& car, int fnum, int block, int ch = 0) {
    synth.write(0x01, 0x20);
    write_op(synth, modulator_offset(ch), kSilentModulator);
    write_op(synth, modulator_offset(ch) + 3, car);
    synth.write(static_cast<uint8_t>(0xC0 + ch), 0x00);
    synth.write(static_cast<uint8_t>(0xA0 + ch), static_cast<uint8_t>(fnum & 0xFF));
    synth.write(static_cast<uint8_t>(0xB0 + ch), static_cast<uint8_t>((block << 2) | (fnum >> 8)));
}

void key(fm::Synth& synth, int fnum, int block, bool on, int ch = 0) {
    synth.write(static_cast<uint8_t>(0xB0 + ch),
                static_cast<uint8_t>((on ? 0x20 : 0) | (block << 2) | (fnum >> 8)));
}

double rms(const std::vector<int16_t>& x, std::size_t from, std::size_t to) {
    double mean = 0;
    for (std::size_t i = from; i < to; ++i) mean += x[i];
    mean /= static_cast<double>(to - from);
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += (x[i] - mean) * (x[i] - mean);
    return std::sqrt(sum / static_cast<double>(to - from));
}

double db(double ratio) { return 20 * std::log10(ratio); }

// Upward zero crossings, linearly interpolated, as fractional sample times.
std::vector<double> rising_crossings(const std::vector<int16_t>& x, std::size_t from, std::size_t to) {
    std::vector<double> t;
    for (std::size_t i = std::max<std::size_t>(from, 1); i < to; ++i)
        if (x[i - 1] < 0 && x[i] >= 0) t.push_back(static_cast<double>(i) - x[i] / double(x[i] - x[i - 1]));
    return t;
}

double frequency(const std::vector<int16_t>& x, std::size_t from, std::size_t to) {
    const std::vector<double> t = rising_crossings(x, from, to);
    if (t.size() < 2) return 0;
    return static_cast<double>(t.size() - 1) / (t.back() - t.front()) * kRate;
}

// One past the last non-zero sample.
std::size_t silence_from(const std::vector<int16_t>& x) {
    std::size_t end = x.size();
    while (end > 0 && x[end - 1] == 0) --end;
    return end;
}

// ---------------------------------------------------------------- pitch

struct PitchCase {
    int fnum, block, mult;
};

class SynthPitch : public testing::TestWithParam<PitchCase> {};

// f = F-number * 49716 * 2^(block - 20) * multiple, with MULT 0 a half and
// 10, 10, 12, 12, 15, 15 at the top.
TEST_P(SynthPitch, FrequencyFollowsFnumBlockAndMultiple) {
    static constexpr double kMultiple[16] = {0.5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 12, 12, 15, 15};
    const PitchCase c = GetParam();
    fm::Synth synth;
    lone_carrier(synth, Op{static_cast<uint8_t>(0x20 | c.mult)}, c.fnum, c.block);
    key(synth, c.fnum, c.block, true);
    const std::vector<int16_t> x = render(synth, 49716);
    const double expected = c.fnum * kRate * std::exp2(c.block - 20) * kMultiple[c.mult];
    EXPECT_NEAR(frequency(x, 100, x.size()), expected, expected * 0.001);
}

INSTANTIATE_TEST_SUITE_P(Cases, SynthPitch,
                         testing::Values(PitchCase{580, 4, 1},     // A4, 440 Hz
                                         PitchCase{690, 3, 1},     // C4
                                         PitchCase{869, 5, 1},     // E6
                                         PitchCase{345, 3, 2},     // x2
                                         PitchCase{1000, 6, 0},    // x1/2
                                         PitchCase{300, 2, 10},    // x10
                                         PitchCase{300, 2, 11},    // x10 again
                                         PitchCase{200, 3, 13},    // x12
                                         PitchCase{150, 2, 15},    // x15
                                         PitchCase{1022, 0, 7}));  // block 0

// ---------------------------------------------------------------- level

TEST(SynthLevel, OneOperatorPeaksAtFullScale) {
    fm::Synth synth;
    lone_carrier(synth, Op{}, 580, 4);
    key(synth, 580, 4, true);
    const std::vector<int16_t> x = render(synth, 20000);
    const auto [lo, hi] = std::minmax_element(x.begin(), x.end());
    // 4084 and its one's complement -4085, in the chip's output format
    // (8-step resolution at this size).
    EXPECT_EQ(*hi, 4080);
    EXPECT_EQ(*lo, -4088);
}

class SynthTotalLevel : public testing::TestWithParam<int> {};

TEST_P(SynthTotalLevel, StepsOfThreeQuartersOfADecibel) {
    const int tl = GetParam();
    const auto level = [](int total_level) {
        fm::Synth synth;
        lone_carrier(synth, Op{0x21, static_cast<uint8_t>(total_level)}, 580, 4);
        key(synth, 580, 4, true);
        const std::vector<int16_t> x = render(synth, 49716);
        return rms(x, 1000, x.size());
    };
    EXPECT_NEAR(db(level(tl) / level(0)), -0.75 * tl, 0.5);
}

INSTANTIATE_TEST_SUITE_P(Cases, SynthTotalLevel, testing::Values(1, 4, 16, 32, 48, 63));

// ------------------------------------------------------------- envelope
//
// Envelope probe: F-number 512, block 6, MULT 4 moves the phase exactly an
// eighth of a cycle per sample, so every 8 samples one lands on the sine's
// crest and the envelope can be read off at full resolution. At block 6,
// F-number 512 the key-scale rate number is 12 (with note select, which
// reads F-number bit 8) or 13: KSR 0 adds 3 to the rate (Rof 3), KSR 1 adds
// 12 or 13 (three rate steps up, Rof 0 or 1).
constexpr int kProbeFnum = 512, kProbeBlock = 6;

enum class Phase { attack, decay, release };

struct RateCase {
    Phase phase;
    int rate;  // the register's AR, DR or RR
    bool ksr, note_select;
    int rm, rof;  // the documented table's row and column that results
};

// The documented rate table (at 3.6 MHz: 50,000 samples a second), for
// Rof 0; Rof n takes 4 / (4 + n) of it, and each RM up halves it.
double documented_ms(Phase phase, int rm, int rof) {
    const double rate1 = phase == Phase::attack ? 2826.24 : 39280.64;
    return rate1 / std::exp2(rm - 1) * 4.0 / (4 + rof);
}

class SynthEnvelopeRate : public testing::TestWithParam<RateCase> {};

TEST_P(SynthEnvelopeRate, MatchesTheDocumentedRateTable) {
    const RateCase c = GetParam();
    fm::Synth synth;
    if (c.note_select) synth.write(0x08, 0x40);
    Op car{static_cast<uint8_t>((c.ksr ? 0x10 : 0) | (c.phase == Phase::decay ? 0x00 : 0x20) | 0x04)};
    switch (c.phase) {
        case Phase::attack: car.reg60 = static_cast<uint8_t>(c.rate << 4); break;
        case Phase::decay:  // SL 15, and without EGT the release rate takes over there
            car.reg60 = static_cast<uint8_t>(0xF0 | c.rate);
            car.reg80 = static_cast<uint8_t>(0xF0 | c.rate);
            break;
        case Phase::release: car.reg80 = static_cast<uint8_t>(c.rate); break;
    }
    lone_carrier(synth, car, kProbeFnum, kProbeBlock);
    key(synth, kProbeFnum, kProbeBlock, true);
    const double expected_samples = documented_ms(c.phase, c.rm, c.rof) * 50.0;

    if (c.phase == Phase::attack) {
        // From silence to the crest at 0 dB (4084, 4080 in output format).
        const std::vector<int16_t> x = render(synth, static_cast<std::size_t>(expected_samples * 1.2) + 100);
        const auto top = std::find_if(x.begin(), x.end(), [](int16_t v) { return std::abs(v) >= 4080; });
        ASSERT_NE(top, x.end());
        EXPECT_NEAR(static_cast<double>(top - x.begin()), expected_samples, expected_samples * 0.05);
        return;
    }
    // Decay and release run to silence: the chip mutes an operator 504 of
    // its 0.1875 dB steps down (as its render of a_sine shows). The table's
    // decay figures are 479.5 step periods each: 480 steps, averaged over
    // where in a period the key falls. Scaled to 504 steps here; unscaled,
    // the chip's decays (and ours) run 5 % longer than printed.
    const double to_silence = expected_samples * 504.0 / 480.0;
    if (c.phase == Phase::release) {
        render(synth, 1000);
        key(synth, kProbeFnum, kProbeBlock, false);
    }
    const std::vector<int16_t> x = render(synth, static_cast<std::size_t>(to_silence * 1.2) + 1000);
    const std::size_t end = silence_from(x);
    ASSERT_LT(end, x.size());
    EXPECT_NEAR(static_cast<double>(end), to_silence, to_silence * 0.05);
    EXPECT_FALSE(synth.sounding());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SynthEnvelopeRate,
    testing::Values(
        RateCase{Phase::attack, 2, false, false, 2, 3}, RateCase{Phase::attack, 5, false, false, 5, 3},
        RateCase{Phase::attack, 6, false, true, 6, 3}, RateCase{Phase::attack, 1, true, true, 4, 0},
        RateCase{Phase::attack, 4, true, false, 7, 1}, RateCase{Phase::decay, 4, false, false, 4, 3},
        RateCase{Phase::decay, 6, true, true, 9, 0}, RateCase{Phase::decay, 8, false, false, 8, 3},
        RateCase{Phase::release, 5, false, false, 5, 3}, RateCase{Phase::release, 7, true, false, 10, 1},
        RateCase{Phase::release, 9, true, true, 12, 0}, RateCase{Phase::release, 3, true, true, 6, 0},
        RateCase{Phase::release, 10, true, true, 13, 0}));

struct SustainCase {
    int sl;
    double db;  // 3 dB a step, and 15 the bottom of the range, 93 dB
};

class SynthSustainLevel : public testing::TestWithParam<SustainCase> {};

TEST_P(SynthSustainLevel, DecayStopsThereWhileEgtHolds) {
    const SustainCase c = GetParam();
    fm::Synth synth;
    lone_carrier(synth, Op{0x24, 0x00, 0xFA, static_cast<uint8_t>(c.sl << 4)}, kProbeFnum, kProbeBlock);
    key(synth, kProbeFnum, kProbeBlock, true);
    const std::vector<int16_t> x = render(synth, 30000);
    const auto crest = [&](std::size_t from) {
        int m = 0;
        for (std::size_t i = from; i < from + 8; ++i) m = std::max(m, std::abs(int{x[i]}));
        return m;
    };
    EXPECT_EQ(crest(20000), crest(29000));  // settled
    EXPECT_TRUE(synth.sounding());
    if (c.db < 72) {
        // 0.2 dB: at 42 dB down the crest is only 32.
        EXPECT_NEAR(db(crest(29000) / kFullScale), -c.db, 0.2);
    } else {
        // Below the last output bit: only the -1 of the inverted halves is
        // left, but the operator is not muted.
        EXPECT_EQ(*std::max_element(x.begin() + 20000, x.end()), 0);
        EXPECT_EQ(*std::min_element(x.begin() + 20000, x.end()), -1);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SynthSustainLevel,
                         testing::Values(SustainCase{1, 3}, SustainCase{4, 12}, SustainCase{10, 30},
                                         SustainCase{14, 42}, SustainCase{15, 93}));

TEST(SynthEnvelope, WithoutEgtTheSustainDecaysAtTheReleaseRate) {
    fm::Synth synth;
    lone_carrier(synth, Op{0x04, 0x00, 0xF8, 0x4A}, kProbeFnum, kProbeBlock);
    key(synth, kProbeFnum, kProbeBlock, true);
    const std::vector<int16_t> x = render(synth, 60000);
    EXPECT_LT(silence_from(x), x.size());  // died away while still keyed
}

TEST(SynthEnvelope, AttackStartsFromTheCurrentLevel) {
    // Re-keying during a slow release attacks from where the release got
    // to; an attack from silence at the same rate takes longer.
    const auto attack_time = [](bool from_release) {
        fm::Synth synth;
        lone_carrier(synth, Op{0x24, 0x00, 0x30, 0x04}, kProbeFnum, kProbeBlock);
        if (from_release) {
            synth.write(0x63, 0xF0);
            key(synth, kProbeFnum, kProbeBlock, true);
            render(synth, 100);
            key(synth, kProbeFnum, kProbeBlock, false);
            render(synth, 2000);
            synth.write(0x63, 0x30);
        }
        key(synth, kProbeFnum, kProbeBlock, true);
        const std::vector<int16_t> x = render(synth, 60000);
        return std::find_if(x.begin(), x.end(), [](int16_t v) { return std::abs(v) >= 4080; }) - x.begin();
    };
    EXPECT_LT(attack_time(true) * 2, attack_time(false));
}

// ------------------------------------------------------- key scale rate

struct KsrCase {
    bool ksr;
    int block;
    int rm, rof;  // release rate 8 with the key-scale rate number added
};

class SynthKeyScaleRate : public testing::TestWithParam<KsrCase> {};

// F-number 512 (bit 9 set): the rate number is 2 * block + 1; KSR 0 uses a
// quarter of it. A release takes 504 steps, one per 2^(13 - RM) samples
// scaled by 4 / (4 + Rof).
TEST_P(SynthKeyScaleRate, ReleaseSpeedsUpWithTheOctave) {
    const KsrCase c = GetParam();
    fm::Synth synth;
    lone_carrier(synth, Op{static_cast<uint8_t>((c.ksr ? 0x30 : 0x20) | 0x0F), 0x00, 0xF0, 0x08}, 512,
                 c.block);
    key(synth, 512, c.block, true);
    render(synth, 500);
    key(synth, 512, c.block, false);
    const std::vector<int16_t> x = render(synth, 20000);
    const double expected = 504 * std::exp2(13 - c.rm) * 4.0 / (4 + c.rof);
    EXPECT_NEAR(static_cast<double>(silence_from(x)), expected, expected * 0.03);
}

INSTANTIATE_TEST_SUITE_P(Cases, SynthKeyScaleRate,
                         testing::Values(KsrCase{true, 1, 8, 3}, KsrCase{true, 3, 9, 3},
                                         KsrCase{true, 5, 10, 3}, KsrCase{true, 7, 11, 3},
                                         KsrCase{false, 1, 8, 0}, KsrCase{false, 3, 8, 1},
                                         KsrCase{false, 5, 8, 2}, KsrCase{false, 7, 8, 3}));

TEST(SynthKeyScaleRate, NoteSelectReadsFnumBit8) {
    // Block 4, F-number 0x1FF: bit 9 clear, bit 8 set. KSR 1: rate number
    // 8, or 9 with note select: release rate 8 becomes RM 10 Rof 0 or 1.
    const auto release = [](bool note_select) {
        fm::Synth synth;
        if (note_select) synth.write(0x08, 0x40);
        lone_carrier(synth, Op{0x3F, 0x00, 0xF0, 0x08}, 0x1FF, 4);
        key(synth, 0x1FF, 4, true);
        render(synth, 500);
        key(synth, 0x1FF, 4, false);
        return static_cast<double>(silence_from(render(synth, 10000)));
    };
    EXPECT_NEAR(release(false), 504 * 8.0, 504 * 8.0 * 0.03);
    EXPECT_NEAR(release(true), 504 * 8.0 * 4 / 5, 504 * 8.0 * 0.03);
}

// ------------------------------------------------------ key scale level

struct KslCase {
    int fnum, block, ksl;
    double db;  // ROM value * 4 - (8 - block) * 32 units of 0.1875 dB, shifted per KSL
};

class SynthKeyScaleLevel : public testing::TestWithParam<KslCase> {};

TEST_P(SynthKeyScaleLevel, AttenuatesByOctaveAndFnum) {
    const KslCase c = GetParam();
    const auto level = [&](int ksl) {
        fm::Synth synth;
        lone_carrier(synth, Op{0x21, static_cast<uint8_t>(ksl << 6)}, c.fnum, c.block);
        key(synth, c.fnum, c.block, true);
        const std::vector<int16_t> x = render(synth, 30000);
        return rms(x, 1000, x.size());
    };
    EXPECT_NEAR(db(level(c.ksl) / level(0)), -c.db, 0.3);
}

// KSL field 1 is 3 dB/octave, 2 is 1.5, 3 is 6.
INSTANTIATE_TEST_SUITE_P(Cases, SynthKeyScaleLevel,
                         testing::Values(KslCase{1023, 7, 3, 42.0}, KslCase{1023, 7, 1, 21.0},
                                         KslCase{1023, 7, 2, 10.5}, KslCase{512, 4, 3, 18.0},
                                         KslCase{512, 4, 1, 9.0}, KslCase{512, 4, 2, 4.5},
                                         KslCase{448, 6, 3, 29.25}, KslCase{64, 5, 3, 6.0},
                                         KslCase{512, 1, 3, 0.0}, KslCase{1023, 0, 3, 0.0}));

// ------------------------------------------------------------ waveforms

// Waveform n at phase fraction t, as documented: sine, half-sine (positive
// halves only), abs-sine, and quarter-sine pulses (rising quarters only).
double ideal_wave(int wave, double t) {
    const double s = std::sin(2 * std::numbers::pi * t);
    switch (wave) {
        case 1: return std::max(s, 0.0);
        case 2: return std::abs(s);
        case 3: return std::fmod(t, 0.5) < 0.25 ? std::abs(s) : 0.0;
        default: return s;
    }
}

class SynthWaveform : public testing::TestWithParam<int> {};

TEST_P(SynthWaveform, HasItsShape) {
    const int wave = GetParam();
    fm::Synth synth;
    // F-number 512, block 2: a step of 1024 in the 19-bit phase, so sample
    // n sits at n / 512 of a cycle (the chip's 1024 positions, two apart).
    lone_carrier(synth, Op{0x21, 0x00, 0xF0, 0x0F, static_cast<uint8_t>(wave)}, 512, 2);
    key(synth, 512, 2, true);
    const std::vector<int16_t> x = render(synth, 2048);
    for (std::size_t n = 1; n < x.size(); ++n) {
        const double t = ((n * 2) % 1024 + 0.5) / 1024.0;  // the chip samples mid-step
        double expected = kFullScale * ideal_wave(wave, t);
        if (wave == 0 && t > 0.5) expected -= 1;  // one's complement
        // Table rounding and the output format's 8-step resolution up high.
        ASSERT_NEAR(x[n], expected, 16) << "wave " << wave << " sample " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SynthWaveform, testing::Values(0, 1, 2, 3));

TEST(SynthWaveform, SelectNeedsTheEnableBit) {
    const auto play = [](bool enable) {
        fm::Synth synth;
        lone_carrier(synth, Op{0x21, 0x00, 0xF0, 0x0F, 0x02}, 512, 2);
        if (!enable) synth.write(0x01, 0x00);
        key(synth, 512, 2, true);
        return render(synth, 1024);
    };
    const std::vector<int16_t> off = play(false), on = play(true);
    EXPECT_LT(*std::min_element(off.begin(), off.end()), -4000);  // still a sine
    EXPECT_GE(*std::min_element(on.begin(), on.end()), 0);        // abs-sine
}

// ------------------------------------------------------------- feedback

// Amplitude of harmonic k of a signal with an exact 512-sample period.
double harmonic(const std::vector<int16_t>& x, std::size_t from, int k) {
    const std::size_t n = std::size_t{512} * 32;
    double re = 0, im = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double a = 2 * std::numbers::pi * k * static_cast<double>(i) / 512.0;
        re += x[from + i] * std::cos(a);
        im += x[from + i] * std::sin(a);
    }
    return 2 * std::hypot(re, im) / static_cast<double>(n);
}

struct FeedbackCase {
    int fb;
    double second_over_first;  // for a feedback index b: [J2(2b)/b] / [2 J1(b)/b]
    double tolerance;
};

class SynthFeedback : public testing::TestWithParam<FeedbackCase> {};

// The modulator heard alone (additive connection). FB n feeds back with
// index pi/16 * 2^(n-1); a self-modulated sine y = sin(t + b y) has
// harmonics a_k = 2 J_k(k b) / (k b).
TEST_P(SynthFeedback, AddsHarmonics) {
    const FeedbackCase c = GetParam();
    fm::Synth synth;
    synth.write(0x01, 0x20);
    write_op(synth, 0, Op{0x21, 0x00, 0xF0, 0x0F, 0x00});
    write_op(synth, 3, kSilentModulator);  // a silent carrier
    synth.write(0xC0, static_cast<uint8_t>((c.fb << 1) | 1));
    synth.write(0xA0, 0x00);
    synth.write(0xB0, 0x20 | (2 << 2) | 2);  // F-number 512, block 2: 512 samples a cycle
    const std::vector<int16_t> x = render(synth, std::size_t{512} * 40);
    const double h1 = harmonic(x, 2048, 1), h2 = harmonic(x, 2048, 2);
    EXPECT_NEAR(h2 / h1, c.second_over_first, c.tolerance) << "FB " << c.fb;
}

INSTANTIATE_TEST_SUITE_P(Cases, SynthFeedback,
                         testing::Values(FeedbackCase{0, 0.0, 0.005}, FeedbackCase{1, 0.098, 0.02},
                                         FeedbackCase{2, 0.190, 0.03}, FeedbackCase{3, 0.344, 0.05}));

// ----------------------------------------------------------------- LFOs

// Crest level per 8-sample step of the envelope probe, in dB.
std::vector<double> crest_db(const std::vector<int16_t>& x, std::size_t from) {
    std::vector<double> out;
    for (std::size_t i = from; i + 8 <= x.size(); i += 8) {
        int m = 0;
        for (std::size_t j = i; j < i + 8; ++j) m = std::max(m, std::abs(int{x[j]}));
        out.push_back(db(m / kFullScale));
    }
    return out;
}

TEST(SynthTremolo, DepthAndRate) {
    // A triangle of 210 steps of 64 samples, peak 105: deep (0xBD bit 7)
    // attenuates by up to 105 / 4 = 26 steps of 0.1875 dB, shallow by 6.
    for (const bool deep : {true, false}) {
        fm::Synth synth;
        synth.write(0xBD, deep ? 0x80 : 0x00);
        lone_carrier(synth, Op{0xA4}, kProbeFnum, kProbeBlock);
        key(synth, kProbeFnum, kProbeBlock, true);
        const std::vector<int16_t> x = render(synth, std::size_t{13440} * 3);
        const std::vector<double> level = crest_db(x, 0);
        const auto [lo, hi] = std::minmax_element(level.begin() + 1, level.end());
        EXPECT_NEAR(*hi - *lo, deep ? 26 * 0.1875 : 6 * 0.1875, 0.1) << (deep ? "deep" : "shallow");
        // Two troughs (the quietest points) one period, 13440 samples, apart.
        const std::size_t first = static_cast<std::size_t>(
            std::min_element(level.begin() + 1, level.begin() + 1681) - level.begin());
        const std::size_t second =
            static_cast<std::size_t>(std::min_element(level.begin() + 1 + 1680, level.end()) - level.begin());
        if (deep) {
            EXPECT_NEAR(static_cast<double>(second - first) * 8, 13440, 64 * 3);
        }
    }
}

TEST(SynthVibrato, DepthFollowsTheTopFnumBits) {
    // F-number 580: its top three bits are 4; deep vibrato swings the
    // F-number by 4 (2 at the in-between positions), shallow by half; each
    // of the 8 positions holds for 1024 samples, some 9 cycles of A4.
    for (const bool deep : {true, false}) {
        fm::Synth synth;
        synth.write(0xBD, deep ? 0x40 : 0x00);
        lone_carrier(synth, Op{0x61}, 580, 4);
        key(synth, 580, 4, true);
        const std::vector<int16_t> x = render(synth, std::size_t{8192} * 3);
        const std::vector<double> t = rising_crossings(x, 100, x.size());
        double lo = 1e9, hi = 0;
        for (std::size_t i = 0; i + 4 < t.size(); ++i) {
            const double f = 4 * kRate / (t[i + 4] - t[i]);
            lo = std::min(lo, f);
            hi = std::max(hi, f);
        }
        const double step = deep ? 4 : 2;
        EXPECT_NEAR(hi / lo, (580 + step) / (580 - step), 0.0008) << (deep ? "deep" : "shallow");
        EXPECT_NEAR(std::sqrt(hi * lo), 440.0, 0.5);
    }
}

// --------------------------------------------------------------- rhythm

// Rhythm mode with every drum's operator at 0 dB, sustained; `keys` are the
// 0xBD key bits (bit 4 bass drum, 3 snare, 2 tom-tom, 1 cymbal, 0 hi-hat).
void rhythm(fm::Synth& synth, uint8_t keys) {
    synth.write(0x01, 0x20);
    for (const int offset : {0x10, 0x11, 0x12, 0x13, 0x14, 0x15})
        write_op(synth, offset, Op{0x21, static_cast<uint8_t>(offset == 0x10 ? 0x3F : 0x00)});
    synth.write(0xC6, 0x00);
    for (int ch = 6; ch < 9; ++ch) {
        synth.write(static_cast<uint8_t>(0xA0 + ch), 0x44);
        synth.write(static_cast<uint8_t>(0xB0 + ch), (4 << 2) | 2);
    }
    synth.write(0xBD, static_cast<uint8_t>(0x20 | keys));
}

TEST(SynthRhythm, NoiseIsNotPeriodic) {
    // Snare and hi-hat take the noise generator's bits; their output must
    // not repeat within the window: no shift of the first 4096 samples
    // turns up again later.
    for (const uint8_t drum : {uint8_t{0x08}, uint8_t{0x01}}) {
        fm::Synth synth;
        rhythm(synth, drum);
        const std::vector<int16_t> x = render(synth, 1 << 17);
        constexpr std::size_t kWindow = 4096;
        std::size_t repeats = 0;
        for (std::size_t lag = 1; lag + kWindow <= x.size(); ++lag) {
            if (!std::equal(x.begin() + 1, x.begin() + 65, x.begin() + lag + 1)) continue;
            if (std::equal(x.begin() + 1, x.begin() + kWindow, x.begin() + lag + 1)) ++repeats;
        }
        EXPECT_EQ(repeats, 0u) << "drum bits " << int{drum};
        std::set<std::vector<int16_t>> patterns;
        for (std::size_t i = 0; i + 16 <= 16000; i += 16)
            patterns.insert({x.begin() + i, x.begin() + i + 16});
        EXPECT_GT(patterns.size(), 900u) << "drum bits " << int{drum};
    }
}

TEST(SynthRhythm, NoiseRunsOnOutsideRhythmMode) {
    // The noise generator steps whether anything hears it or not: a snare
    // struck after a long stretch without rhythm mode sounds as one struck
    // at the same sample with rhythm mode on all along, and unlike one
    // struck a sample later.
    const auto snare = [](bool rhythm_all_along, std::size_t at) {
        fm::Synth synth;
        rhythm(synth, 0x00);
        if (!rhythm_all_along) synth.write(0xBD, 0x00);
        render(synth, at);
        synth.write(0xBD, 0x28);
        return render(synth, 4000);
    };
    const std::vector<int16_t> all_along = snare(true, 100003);
    EXPECT_EQ(snare(false, 100003), all_along);
    EXPECT_NE(snare(false, 100004), all_along);
}

TEST(SynthRhythm, DrumsSoundOnTheirChannels) {
    // Hi-hat and snare come out of channel 7, tom-tom and cymbal out of 8,
    // the bass drum out of 6: pan them apart and listen.
    struct Case {
        uint8_t key;
        int channel;
    };
    for (const Case c : {Case{0x10, 6}, Case{0x08, 7}, Case{0x01, 7}, Case{0x04, 8}, Case{0x02, 8}}) {
        fm::Synth synth;
        rhythm(synth, c.key);
        for (int ch = 0; ch < 9; ++ch) synth.set_pan(ch, ch == c.channel, ch != c.channel);
        std::vector<int16_t> lr(16000);
        synth.render_stereo(lr.data(), 8000);
        double left = 0, right = 0;
        for (std::size_t i = 0; i < 8000; ++i) {
            left += std::abs(lr[2 * i]);
            right += std::abs(lr[2 * i + 1]);
        }
        EXPECT_GT(left / 8000, 500) << "key " << int{c.key};
        EXPECT_EQ(right, 0) << "key " << int{c.key};
    }
}

TEST(SynthRhythm, DrumsSoundAtTwiceAnOperatorsLevel) {
    // The same tom-tom operator, once as channel 8's melodic modulator
    // heard through the additive connection, once as the rhythm tom-tom.
    const auto tom = [](bool rhythm_mode) {
        fm::Synth synth;
        synth.write(0x01, 0x20);
        write_op(synth, 0x12, Op{0x21, 0x06});
        write_op(synth, 0x15, kSilentModulator);
        synth.write(0xC8, 0x01);
        synth.write(0xA8, 0x44);
        if (rhythm_mode) {
            synth.write(0xB8, (4 << 2) | 2);
            synth.write(0xBD, 0x24);
        } else {
            synth.write(0xB8, 0x20 | (4 << 2) | 2);
        }
        const std::vector<int16_t> x = render(synth, 20000);
        return rms(x, 100, x.size());
    };
    EXPECT_NEAR(tom(true) / tom(false), 2.0, 0.02);

    // The snare's phase only takes the sine's crests and zero crossings:
    // its peaks are twice 4084 (and -4085), in output format.
    fm::Synth synth;
    rhythm(synth, 0x08);
    const std::vector<int16_t> x = render(synth, 20000);
    EXPECT_EQ(*std::max_element(x.begin(), x.end()), 8160);
    EXPECT_EQ(*std::min_element(x.begin(), x.end()), -8176);
}

TEST(SynthRhythm, BassDrumSoundsOnlyItsCarrier) {
    // With the additive connection a melodic channel sounds both operators;
    // the bass drum leaves the modulator out and its carrier unmodulated.
    const auto play = [](bool rhythm_mode) {
        fm::Synth synth;
        synth.write(0x01, 0x20);
        write_op(synth, 0x10, Op{0x22});  // a loud modulator an octave up
        write_op(synth, 0x13, Op{0x21, 0x06});
        synth.write(0xC6, 0x01);
        synth.write(0xA6, 0x00);
        synth.write(0xB6, static_cast<uint8_t>((rhythm_mode ? 0 : 0x20) | (2 << 2) | 2));
        if (rhythm_mode) synth.write(0xBD, 0x30);
        return render(synth, std::size_t{512} * 40);
    };
    const std::vector<int16_t> drum = play(true), melodic = play(false);
    // F-number 512, block 2: 512 samples a cycle.
    EXPECT_NEAR(harmonic(melodic, 2048, 2) / harmonic(melodic, 2048, 1), std::pow(10, 4.5 / 20), 0.05);
    EXPECT_LT(harmonic(drum, 2048, 2) / harmonic(drum, 2048, 1), 0.005);
    EXPECT_NEAR(harmonic(drum, 2048, 1), 2 * kFullScale * std::pow(10, -4.5 / 20), 20);
}

TEST(SynthRhythm, AKeyOnToldAheadTakesTheTomTomIntoTheMixASampleEarly) {
    // The tom-tom sounds a sample ahead of the other voices: told of its
    // key-on a sample before it lands, the idle tom-tom sounds that sample
    // at full attenuation, its running phase: -1 in an inverted half, twice.
    // At F-number 512, block 7, MULT 8 its phase moves half a cycle a
    // sample; a sample ahead, it has moved K + 1 halves by sample K, so
    // stands in an inverted half when K is even. Nothing else changes, and
    // only a key-on of the tom-tom (or the hi-hat) in rhythm mode counts.
    struct Case {
        uint8_t reg, value;
        bool keys_the_tom_tom;
    };
    for (const Case c : {Case{0xBD, 0x24, true}, Case{0xB8, 0x20 | (7 << 2) | 2, true},
                         Case{0xBD, 0x22, false}, Case{0xBD, 0x04, false}}) {
        for (const std::size_t k : {std::size_t{1000}, std::size_t{1001}}) {
            const auto play = [&](bool told) {
                fm::Synth synth;
                rhythm(synth, 0x00);
                write_op(synth, 0x12, Op{0x28});
                synth.write(0xA8, 0x00);
                synth.write(0xB8, (7 << 2) | 2);
                std::vector<int16_t> x = render(synth, k);
                if (told) synth.write_ahead(c.reg, c.value);
                x.push_back(render(synth, 1)[0]);
                synth.write(c.reg, c.value);
                const std::vector<int16_t> after = render(synth, 2000);
                x.insert(x.end(), after.begin(), after.end());
                return x;
            };
            std::vector<int16_t> told = play(true), untold = play(false);
            const int16_t expected = c.keys_the_tom_tom && k % 2 == 0 ? -2 : 0;
            EXPECT_EQ(told[k], expected) << "write " << int{c.reg} << " " << int{c.value} << " at " << k;
            EXPECT_EQ(untold[k], 0) << "write " << int{c.reg} << " " << int{c.value} << " at " << k;
            told[k] = untold[k];
            EXPECT_EQ(told, untold) << "write " << int{c.reg} << " " << int{c.value} << " at " << k;
        }
    }
}

TEST(SynthRhythm, ChannelsSixToEightAreMelodicWithoutIt) {
    fm::Synth synth;
    rhythm(synth, 0x00);
    synth.write(0xBD, 0x1F);  // drum keys without the rhythm bit: nothing
    EXPECT_EQ(silence_from(render(synth, 4000)), 0u);
    EXPECT_FALSE(synth.sounding());
}

// ------------------------------------------------ output and bookkeeping

TEST(SynthOutput, StereoRoutesChannelsAsPanned) {
    const auto setup = [](fm::Synth& synth, bool first, bool second) {
        lone_carrier(synth, Op{}, 580, 4, 0);
        lone_carrier(synth, Op{0x22}, 690, 3, 4);
        if (first) key(synth, 580, 4, true, 0);
        if (second) key(synth, 690, 3, true, 4);
    };
    fm::Synth both;
    setup(both, true, true);
    both.set_pan(0, true, false);
    both.set_pan(4, false, true);
    std::vector<int16_t> lr(10000);
    both.render_stereo(lr.data(), 5000);
    fm::Synth only0, only4, mono;
    setup(only0, true, false);
    setup(only4, false, true);
    setup(mono, true, true);
    const std::vector<int16_t> left = render(only0, 5000), right = render(only4, 5000),
                               sum = render(mono, 5000);
    for (std::size_t i = 0; i < 5000; ++i) {
        ASSERT_EQ(lr[2 * i], left[i]) << i;
        ASSERT_EQ(lr[2 * i + 1], right[i]) << i;
    }
    // Mono is the sum of both, as is stereo with the default pan.
    fm::Synth centre;
    setup(centre, true, true);
    centre.render_stereo(lr.data(), 5000);
    for (std::size_t i = 0; i < 5000; ++i) {
        ASSERT_EQ(lr[2 * i], sum[i]) << i;
        ASSERT_EQ(lr[2 * i + 1], sum[i]) << i;
        // The output format rounds the sum and each channel alone.
        ASSERT_LE(std::abs(sum[i] - (left[i] + right[i])), 32) << i;
    }
}

TEST(SynthOutput, ClampsToSixteenBits) {
    // Nine channels and 9 * 4084 exceed int16: the sum saturates.
    fm::Synth synth;
    for (int ch = 0; ch < 9; ++ch) lone_carrier(synth, Op{}, 512, 2, ch);
    for (int ch = 0; ch < 9; ++ch) key(synth, 512, 2, true, ch);
    const std::vector<int16_t> x = render(synth, 1024);
    EXPECT_EQ(*std::max_element(x.begin(), x.end()), 32767 & ~63);
    EXPECT_EQ(*std::min_element(x.begin(), x.end()), -32768);
}

TEST(SynthOutput, BlockSizesDoNotMatter) {
    // An FM patch with feedback, tremolo and vibrato, rendered in one go and
    // in ragged pieces: the same samples.
    const auto setup = [](fm::Synth& synth) {
        synth.write(0x01, 0x20);
        synth.write(0xBD, 0xC0);
        write_op(synth, 0, Op{0xE1, 0x1A, 0xF2, 0x53, 0x01});
        write_op(synth, 3, Op{0xC1, 0x00, 0xF3, 0x25, 0x00});
        synth.write(0xC0, 0x0A);
        synth.write(0xA0, 0x44);
        synth.write(0xB0, 0x32);
    };
    fm::Synth whole, pieces;
    setup(whole);
    setup(pieces);
    const std::vector<int16_t> expected = render(whole, 30000);
    std::vector<int16_t> got(30000);
    std::size_t at = 0, step = 1;
    while (at < got.size()) {
        const std::size_t n = std::min(step, got.size() - at);
        pieces.render_mono(got.data() + at, n);
        at += n;
        step = step * 7 % 97 + 1;
    }
    EXPECT_EQ(got, expected);
}

TEST(SynthState, SoundingTracksTheEnvelopes) {
    fm::Synth synth;
    EXPECT_FALSE(synth.sounding());
    lone_carrier(synth, Op{0x21, 0x00, 0xF0, 0x0C}, 580, 4);
    EXPECT_FALSE(synth.sounding());  // written, not keyed
    key(synth, 580, 4, true);
    EXPECT_TRUE(synth.sounding());
    render(synth, 1000);
    EXPECT_TRUE(synth.sounding());
    key(synth, 580, 4, false);
    render(synth, 100);
    EXPECT_TRUE(synth.sounding());  // releasing
    render(synth, 5000);
    EXPECT_FALSE(synth.sounding());

    // A slow attack from silence counts at once; an attack rate of 0 never.
    synth.write(0x63, 0x10);
    key(synth, 580, 4, true);
    EXPECT_TRUE(synth.sounding());
    key(synth, 580, 4, false);
    render(synth, 10);
    synth.write(0x63, 0x00);
    render(synth, 5000);
    key(synth, 580, 4, true);
    render(synth, 1000);
    EXPECT_FALSE(synth.sounding());
}

TEST(SynthState, ResetSilencesAndClearsRegisters) {
    fm::Synth synth;
    lone_carrier(synth, Op{}, 580, 4);
    key(synth, 580, 4, true);
    render(synth, 1000);
    synth.reset();
    EXPECT_FALSE(synth.sounding());
    EXPECT_EQ(silence_from(render(synth, 1000)), 0u);
    // Registers are 0 again: a bare key-on has attack rate 0, so the
    // operators stay fully attenuated (giving at most the -1 of an inverted
    // half, as the chip does).
    key(synth, 580, 4, true);
    const std::vector<int16_t> x = render(synth, 1000);
    EXPECT_EQ(*std::max_element(x.begin(), x.end()), 0);
    EXPECT_GE(*std::min_element(x.begin(), x.end()), -1);
    EXPECT_FALSE(synth.sounding());
}

TEST(SynthState, TakesAnyWritesInAnyOrder) {
    // Random writes to every address between renders of random lengths,
    // rhythm mode and all, in mono and stereo: nothing may break (the
    // sanitizer build watches), and a reset still brings silence.
    uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    fm::Synth synth;
    std::vector<int16_t> buf(600);
    std::size_t heard = 0;
    for (int round = 0; round < 400; ++round) {
        for (int w = 0, n = static_cast<int>(next() % 12); w < n; ++w)
            synth.write(static_cast<uint8_t>(next()), static_cast<uint8_t>(next()));
        const std::size_t frames = next() % 300;
        if (round % 2)
            synth.render_stereo(buf.data(), frames);
        else
            synth.render_mono(buf.data(), frames);
        heard += static_cast<std::size_t>(
            std::count_if(buf.begin(), buf.begin() + frames, [](int16_t v) { return std::abs(v) > 100; }));
        if (round % 50 == 0) synth.set_pan(static_cast<int>(next() % 11) - 1, next() & 1, next() & 2);
    }
    EXPECT_GT(heard, 1000u);  // the writes did make sound
    synth.reset();
    EXPECT_FALSE(synth.sounding());
    EXPECT_EQ(silence_from(render(synth, 2000)), 0u);
}

TEST(SynthState, IgnoresTheGapsInTheOperatorMap) {
    // Offsets 6, 7, 0xE, 0xF, 0x16 and 0x17 of each row have no operator;
    // writing them must not disturb channel 0.
    const auto play = [](bool with_gaps) {
        fm::Synth synth;
        lone_carrier(synth, Op{}, 580, 4);
        if (with_gaps)
            for (const int row : {0x20, 0x40, 0x60, 0x80, 0xE0})
                for (const int gap : {0x06, 0x07, 0x0E, 0x0F, 0x16, 0x17, 0x1E, 0x1F})
                    synth.write(static_cast<uint8_t>(row + gap), 0xFF);
        key(synth, 580, 4, true);
        return render(synth, 2000);
    };
    EXPECT_EQ(play(true), play(false));
}

}  // namespace
