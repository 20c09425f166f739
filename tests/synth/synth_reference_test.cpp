// The synthesizer against renders of a gate-level simulation of the chip
// (tests/data/fm-reference). Agreement is the signal-to-noise ratio of the
// difference at the best lag within +-40 samples, stretch by stretch:
// 20 log10(rms(chip) / rms(chip - ours)).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "synth/register_script.h"
#include "synth/synth.h"

namespace {

const std::string kDir = std::string(MELODINE_TEST_DATA) + "/fm-reference/";

// Plain 16-bit PCM mono WAV, as the reference renders are; empty on any
// other kind of file.
std::vector<int16_t> read_wav(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto u32 = [&](std::size_t at) {
        uint32_t v;
        std::memcpy(&v, &d[at], 4);
        return v;
    };
    const auto u16 = [&](std::size_t at) {
        uint16_t v;
        std::memcpy(&v, &d[at], 2);
        return v;
    };
    if (d.size() < 12 || std::memcmp(d.data(), "RIFF", 4) != 0 || std::memcmp(&d[8], "WAVE", 4) != 0)
        return {};
    bool pcm16_mono = false;
    for (std::size_t at = 12; at + 8 <= d.size();) {
        const uint32_t size = u32(at + 4);
        if (at + 8 + size > d.size()) return {};
        if (std::memcmp(&d[at], "fmt ", 4) == 0 && size >= 16)
            pcm16_mono = u16(at + 8) == 1 && u16(at + 10) == 1 && u16(at + 22) == 16 &&
                         u32(at + 12) == static_cast<uint32_t>(fm::Synth::kSampleRate);
        if (std::memcmp(&d[at], "data", 4) == 0) {
            if (!pcm16_mono) return {};
            std::vector<int16_t> samples(size / 2);
            std::memcpy(samples.data(), &d[at + 8], samples.size() * 2);
            return samples;
        }
        at += 8 + size + (size & 1);
    }
    return {};
}

struct Case {
    fm::RegisterScript script;
    std::vector<int16_t> chip;
};

Case load(const std::string& name) {
    Case c;
    std::string error;
    EXPECT_TRUE(fm::load_register_script(kDir + name + ".txt", c.script, error)) << error;
    c.chip = read_wav(kDir + name + ".chip.wav");
    EXPECT_EQ(c.chip.size(), c.script.length) << name;
    return c;
}

std::vector<int16_t> render(const fm::RegisterScript& script, bool bus_timing) {
    return fm::render_register_script(bus_timing ? fm::with_bus_timing(script) : script);
}

struct Stretch {
    uint32_t from, to;
};

// Samples where a key goes on (`ons_only`) or any key changes, from the
// script's channel key bits (0xB0-0xB8) and rhythm mode's drum keys (0xBD).
std::vector<uint32_t> key_events(const fm::RegisterScript& script, bool ons_only) {
    std::vector<uint32_t> at;
    bool keyed[9 + 5] = {};
    const auto set = [&](bool& k, bool on, uint32_t sample) {
        if (on != k && (on || !ons_only) && (at.empty() || at.back() != sample)) at.push_back(sample);
        k = on;
    };
    for (const fm::RegisterWrite& w : script.writes) {
        if (w.reg >= 0xB0 && w.reg <= 0xB8) set(keyed[w.reg - 0xB0], w.value & 0x20, w.sample);
        if (w.reg == 0xBD)
            for (int drum = 0; drum < 5; ++drum)
                set(keyed[9 + drum], (w.value & 0x20) && ((w.value >> drum) & 1), w.sample);
    }
    return at;
}

// Key-on to next key-on (a note and its release), or to the end.
std::vector<Stretch> notes(const fm::RegisterScript& script) {
    const std::vector<uint32_t> on = key_events(script, true);
    std::vector<Stretch> out;
    for (std::size_t i = 0; i < on.size(); ++i)
        out.push_back({on[i], i + 1 < on.size() ? on[i + 1] : script.length});
    return out;
}

// Between consecutive key events: held parts and release parts apart.
std::vector<Stretch> stretches(const fm::RegisterScript& script) {
    const std::vector<uint32_t> at = key_events(script, false);
    std::vector<Stretch> out;
    for (std::size_t i = 0; i < at.size(); ++i)
        out.push_back({at[i], i + 1 < at.size() ? at[i + 1] : script.length});
    return out;
}

// A perfect match counts as this many dB.
constexpr double kExact = 200;

double snr_at_best_lag(const std::vector<int16_t>& chip, const std::vector<int16_t>& ours, Stretch s) {
    double best = -1e9;
    for (int lag = -40; lag <= 40; ++lag) {
        double signal = 0, noise = 0;
        for (int64_t n = s.from; n < s.to; ++n) {
            const int64_t m = n - lag;
            const double o = (m >= 0 && m < static_cast<int64_t>(ours.size())) ? ours[m] : 0;
            signal += static_cast<double>(chip[n]) * chip[n];
            noise += (chip[n] - o) * (chip[n] - o);
        }
        const double snr = noise == 0 ? kExact : 10 * std::log10(signal / noise);
        best = std::max(best, snr);
    }
    return best;
}

// With the chip's bus timing every stretch of every case, held or
// releasing, must reach the figure; in fact they agree sample for sample.
struct Figure {
    const char* name;
    std::vector<double> per_note;  // minimum SNR of each note, in order
};

void expect_every_stretch(const Figure& f) {
    const Case c = load(f.name);
    ASSERT_FALSE(c.chip.empty());
    const std::vector<int16_t> ours = render(c.script, true);
    const std::vector<Stretch> note = notes(c.script);
    ASSERT_EQ(note.size(), f.per_note.size());
    for (std::size_t i = 0; i < note.size(); ++i) {
        const double snr = snr_at_best_lag(c.chip, ours, note[i]);
        testing::Test::RecordProperty(std::string(f.name) + "_note" + std::to_string(i) + "_db",
                                      std::to_string(snr));
        EXPECT_GE(snr, f.per_note[i]) << f.name << " note " << i << " from " << note[i].from;
        for (const Stretch s : stretches(c.script)) {
            if (s.from >= note[i].from && s.to <= note[i].to) {
                EXPECT_GE(snr_at_best_lag(c.chip, ours, s), f.per_note[i])
                    << f.name << " stretch from " << s.from;
            }
        }
    }
}

class ChipReference : public testing::TestWithParam<Figure> {};

TEST_P(ChipReference, AgreesWithTheChipOnEveryStretch) { expect_every_stretch(GetParam()); }

std::string figure_name(const testing::TestParamInfo<Figure>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Cases, ChipReference,
                         testing::Values(Figure{"a_sine", {45}}, Figure{"f_waves", {40, 40, 40, 20}},
                                         Figure{"b_piano", {28, 28, 28, 28}}),
                         figure_name);

// Feedback 7 and the drums: chaotic or built from phase bits of several
// operators, they agree only when the writes land as on the chip's bus.
class ChipReferenceBusTimed : public testing::TestWithParam<Figure> {};

TEST_P(ChipReferenceBusTimed, AgreesWithTheChipOnEveryStretch) { expect_every_stretch(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Cases, ChipReferenceBusTimed,
                         testing::Values(Figure{"c_fb7", {100, 100, 100}},
                                         Figure{"d_rhythm", {100, 100, 100, 100, 100}}),
                         figure_name);

// Without the bus timing the key-offs come early relative to the key-ons
// (the chip's first burst of writes is the long one), so only the held part
// of each note compares; it must still reach the figure.
TEST_P(ChipReference, HeldNotesAgreeWithoutBusTiming) {
    const Figure f = GetParam();
    const Case c = load(f.name);
    ASSERT_FALSE(c.chip.empty());
    const std::vector<int16_t> ours = render(c.script, false);
    const std::vector<uint32_t> all = key_events(c.script, false), ons = key_events(c.script, true);
    std::size_t note = 0;
    for (std::size_t i = 0; i + 1 < all.size(); ++i) {
        const Stretch held{all[i], all[i + 1] - 40};  // the chip's key-off lands up to 40 earlier
        if (std::find(ons.begin(), ons.end(), all[i]) == ons.end()) continue;
        ASSERT_LT(note, f.per_note.size());
        EXPECT_GE(snr_at_best_lag(c.chip, ours, held), f.per_note[note]) << f.name << " note " << note;
        ++note;
    }
    EXPECT_EQ(note, f.per_note.size());
}

// Stronger than the figures: replayed with the chip's bus timing, every
// case comes out sample for sample as the chip's render, silences, attack
// transients, LFO phases and the drums' noise included.
class ChipReferenceExact : public testing::TestWithParam<const char*> {};

TEST_P(ChipReferenceExact, SampleForSample) {
    const Case c = load(GetParam());
    ASSERT_FALSE(c.chip.empty());
    const std::vector<int16_t> ours = render(c.script, true);
    ASSERT_EQ(ours.size(), c.chip.size());
    std::size_t differ = 0, first = ours.size();
    for (std::size_t i = 0; i < ours.size(); ++i)
        if (ours[i] != c.chip[i]) {
            ++differ;
            first = std::min(first, i);
        }
    EXPECT_EQ(differ, 0u) << "first at sample " << first;
}

INSTANTIATE_TEST_SUITE_P(Cases, ChipReferenceExact,
                         testing::Values("a_sine", "b_piano", "e_lfo", "f_waves", "c_fb7", "d_rhythm"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

// The hi-hat sounds a sample ahead of the other voices, so its key-on
// (written at 104404, through at 104405.5, landing at 104406) takes it into
// the mix at 104405 on the chip: the -1 of an inverted half, doubled. The
// player tells the synth of each write a sample early for that
// (Synth::write_ahead); without, the idle hi-hat gives 0 there, and that is
// the one sample that differs.
TEST(ChipReferenceDrums, TheHiHatJoinsTheMixTheSampleBeforeItsKeyOnLands) {
    const Case c = load("d_rhythm");
    ASSERT_FALSE(c.chip.empty());
    const fm::RegisterScript timed = fm::with_bus_timing(c.script);
    fm::Synth synth;
    std::vector<int16_t> untold(timed.length);
    uint32_t now = 0;
    for (const fm::RegisterWrite& w : timed.writes) {
        synth.render_mono(untold.data() + now, w.sample - now);
        now = w.sample;
        synth.write(w.reg, w.value);
    }
    synth.render_mono(untold.data() + now, timed.length - now);
    std::vector<std::size_t> differ;
    for (std::size_t i = 0; i < untold.size(); ++i)
        if (untold[i] != c.chip[i]) differ.push_back(i);
    EXPECT_EQ(differ, std::vector<std::size_t>{104405});
    EXPECT_EQ(c.chip[104405], -2);
    EXPECT_EQ(untold[104405], 0);
    EXPECT_EQ(render(c.script, true)[104405], -2);
}

// ------------------------------------------------------------ e_lfo

// Tremolo depth: the spread of the per-cycle crest, in dB.
double tremolo_depth_db(const std::vector<int16_t>& x, Stretch s) {
    double lo = 1e9, hi = 0;
    for (uint32_t at = s.from; at + 120 <= s.to; at += 120) {
        int crest = 0;
        for (uint32_t i = at; i < at + 120; ++i) crest = std::max(crest, std::abs(int{x[i]}));
        lo = std::min<double>(lo, crest);
        hi = std::max<double>(hi, crest);
    }
    return 20 * std::log10(hi / lo);
}

// Vibrato depth: half the spread of the pitch over 4-cycle windows, in cents.
double vibrato_depth_cents(const std::vector<int16_t>& x, Stretch s) {
    std::vector<double> t;
    for (uint32_t i = s.from + 1; i < s.to; ++i)
        if (x[i - 1] < 0 && x[i] >= 0) t.push_back(i - x[i] / double(x[i] - x[i - 1]));
    double lo = 1e9, hi = 0;
    for (std::size_t i = 0; i + 4 < t.size(); ++i) {
        const double period = (t[i + 4] - t[i]) / 4;
        lo = std::min(lo, period);
        hi = std::max(hi, period);
    }
    return 1200 * std::log2(hi / lo) / 2;
}

TEST(ChipReferenceLfo, TremoloAndVibratoDepthsMatchTheChip) {
    const Case c = load("e_lfo");
    ASSERT_FALSE(c.chip.empty());
    const std::vector<int16_t> ours = render(c.script, true);
    // Deep depths until 99432 (0xBD = 0xC0), shallow until the key-off.
    for (const Stretch s : {Stretch{2000, 99000}, Stretch{101000, 188000}}) {
        const double chip_tremolo = tremolo_depth_db(c.chip, s), our_tremolo = tremolo_depth_db(ours, s);
        const double chip_vibrato = vibrato_depth_cents(c.chip, s),
                     our_vibrato = vibrato_depth_cents(ours, s);
        RecordProperty("tremolo_db_from_" + std::to_string(s.from), std::to_string(our_tremolo));
        RecordProperty("vibrato_cents_from_" + std::to_string(s.from), std::to_string(our_vibrato));
        EXPECT_NEAR(our_tremolo, chip_tremolo, chip_tremolo * 0.05) << "from " << s.from;
        EXPECT_NEAR(our_vibrato, chip_vibrato, chip_vibrato * 0.05) << "from " << s.from;
    }
    // And they are the documented ones: 4.8 / 1 dB, and for F-number 580
    // a swing of 4 / 2 in 580, some 12 / 6 cents.
    EXPECT_NEAR(tremolo_depth_db(ours, {2000, 99000}), 4.875, 0.15);
    EXPECT_NEAR(tremolo_depth_db(ours, {101000, 188000}), 1.125, 0.15);
    EXPECT_NEAR(vibrato_depth_cents(ours, {2000, 99000}), 1200 * std::log2(584.0 / 576) / 2, 0.5);
    EXPECT_NEAR(vibrato_depth_cents(ours, {101000, 188000}), 1200 * std::log2(582.0 / 578) / 2, 0.5);
}

TEST(ChipReferenceLfo, AgreesWithTheChipSampleBySample) {
    const Case c = load("e_lfo");
    ASSERT_FALSE(c.chip.empty());
    const std::vector<int16_t> ours = render(c.script, true);
    for (const Stretch s : stretches(c.script))
        EXPECT_GE(snr_at_best_lag(c.chip, ours, s), 45) << "from " << s.from;
}

}  // namespace
