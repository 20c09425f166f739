// melo instrument show, make, set and audition, end to end on files in a
// temporary directory: the text form both ways over every bundled and
// General MIDI instrument, the errors of make and set, and the audition's
// notes measured on its render (pitch and attack).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

#include "melo_run.h"
#include "sound_file.h"
#include "support/instrument_files.h"
#include "watched_run.h"

namespace melo::testing {
namespace {

namespace fs = std::filesystem;
using melodine::testing::instrument_files;

constexpr double kRate = 49716;

TEST(Instrument, ShowThenMakeGivesTheSameBytesForEveryBundledAndGeneralMidiInstrument) {
    std::vector<fs::path> all = instrument_files(fs::path(MELODINE_SOURCE_DIR) / "examples/instruments");
    const std::vector<fs::path> gm = instrument_files(fs::path(MELODINE_BINARY_DIR) / "instruments/gm");
    ASSERT_EQ(all.size(), 12u);
    ASSERT_EQ(gm.size(), 175u) << "make the General MIDI set: scripts/gm-bank.sh " << MELODINE_BINARY_DIR;
    all.insert(all.end(), gm.begin(), gm.end());
    TempDir dir(false);
    for (const fs::path& path : all) {
        const RunResult shown = run_melo({"instrument", "show", path.string()}, dir.path());
        ASSERT_EQ(shown.status, 0) << path << shown.err;
        dir.write("i.txt", shown.out);
        const RunResult made = run_melo({"instrument", "make", "i.txt", "OUT.TMB"}, dir.path());
        ASSERT_EQ(made.status, 0) << path << made.err;
        std::ifstream in(path, std::ios::binary);
        const std::vector<uint8_t> original{std::istreambuf_iterator<char>(in),
                                            std::istreambuf_iterator<char>()};
        EXPECT_EQ(dir.read("OUT.TMB"), original) << path;
        // Text to file to text is checked in memory (tests/instrument), every file too.
    }
}

// A sine: the modulator silent (total level 63), the carrier sustained at
// full level with the attack and release given, no decay.
std::string sine_text(int attack, int release = 8) {
    std::string text = "name = \"Sine\"\nfeedback = 0\nconnection = fm\n";
    const char* const fields[] = {"multiple = 1",        "key_scale_level = 0", "decay = 0",
                                  "sustain = 0",         "waveform = sine",     "envelope = sustained",
                                  "key_scale_rate = no", "vibrato = no",        "tremolo = no"};
    for (const char* op : {"modulator", "carrier"}) {
        for (const char* f : fields) text += std::string(op) + "." + f + "\n";
        text += std::string(op) + ".total_level = " + (std::string(op) == "carrier" ? "0" : "63") + "\n";
        text += std::string(op) + ".attack = " + std::to_string(std::string(op) == "carrier" ? attack : 15) +
                "\n";
        text += std::string(op) + ".release = " + std::to_string(release) + "\n";
    }
    return text;
}

TEST(Instrument, MakeReportsEachWrongFieldWithFileLineAndRangeAndWritesNothing) {
    TempDir dir(false);
    std::string text = sine_text(15);
    text.replace(text.find("feedback = 0"), 12, "feedback = 9");
    text.replace(text.find("carrier.waveform = sine"), 23, "carrier.waveform = saw");
    text.replace(text.find("carrier.attack = 15"), 19, "carrier.attack = 16");
    dir.write("bad.txt", text);
    const RunResult r = run_melo({"instrument", "make", "bad.txt", "OUT.TMB"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(
        r.err,
        "melo instrument make: bad.txt:2: feedback = 9: out of range, 0 to 7\n"
        "melo instrument make: bad.txt:20: carrier.waveform = saw: not one of sine, half-sine, abs-sine "
        "or quarter-sine\n"
        "melo instrument make: bad.txt:26: carrier.attack = 16: out of range, 0 to 15\n"
        "melo instrument: bad.txt: 3 errors; nothing written\n");
    EXPECT_FALSE(dir.exists("OUT.TMB"));
    EXPECT_EQ(run_melo({"instrument", "make", "missing.txt", "OUT.TMB"}, dir.path()).status, 1);
    EXPECT_EQ(run_melo({"instrument", "make", "bad.txt"}, dir.path()).status, 2);
}

TEST(Instrument, SetChangesTheFieldsInPlaceAndNothingElse) {
    TempDir dir(false);
    fs::copy_file(fs::path(MELODINE_SOURCE_DIR) / "examples/instruments/PIANO.TMB", dir.file("P.TMB"));
    ::chmod(dir.file("P.TMB").c_str(), 0640);
    std::vector<uint8_t> expected = dir.read("P.TMB");
    RunResult r = run_melo({"instrument", "set", "P.TMB", "carrier.attack=12", "feedback=5",
                            "modulator.waveform=abs-sine", "name=Grand"},
                           dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    // The carrier's 0x60 F4 becomes C4, 0xC0 06 becomes 0A, the
    // modulator's 0xE0 00 becomes 02; "Piano" gives way to "Grand".
    expected[36 + 5] = 0xC4;
    expected[36 + 10] = 0x0A;
    expected[36 + 8] = 0x02;
    std::copy_n("Grand", 5, expected.begin());
    EXPECT_EQ(dir.read("P.TMB"), expected);
    EXPECT_EQ(fs::status(dir.file("P.TMB")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // A wrong change changes nothing, the right ones beside it included.
    r = run_melo({"instrument", "set", "P.TMB", "carrier.attack=3", "carrier.release=20", "carrier.atack=1"},
                 dir.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("carrier.release = 20: out of range, 0 to 15"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("carrier.atack: no such field"), std::string::npos) << r.err;
    EXPECT_EQ(dir.read("P.TMB"), expected);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"P.TMB"});
    EXPECT_EQ(run_melo({"instrument", "set", "P.TMB"}, dir.path()).status, 2);
    EXPECT_EQ(run_melo({"instrument", "frobnicate"}, dir.path()).status, 2);
    EXPECT_EQ(run_melo({"instrument", "--help"}, dir.path()).status, 0);
    EXPECT_EQ(run_melo({"instrument", "set", "NONE.TMB", "feedback=1"}, dir.path()).status, 1);
    // A file the compiler could not load either is no instrument to show or set.
    dir.write("SHORT.TMB", std::string(51, 'x'));
    for (const std::vector<std::string>& args : {std::vector<std::string>{"instrument", "show", "SHORT.TMB"},
                                                 {"instrument", "set", "SHORT.TMB", "feedback=1"}}) {
        r = run_melo(args, dir.path());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "melo instrument: SHORT.TMB: holds 51 bytes; an instrument file has at least 52\n");
    }
    EXPECT_EQ(dir.read("SHORT.TMB").size(), 51u);
}

// The frequency of one stretch of the left channel, from its upward zero
// crossings, placed between samples. A crossing counts only after the wave
// has been well below zero: the chip's steps near zero wobble across it.
double frequency(const Sound& s, std::size_t from, std::size_t to) {
    double first = -1, last = -1;
    int crossings = 0;
    bool low = false;
    for (std::size_t i = from + 1; i < to; ++i) {
        const double a = s.samples[2 * (i - 1)], b = s.samples[2 * i];
        if (b < -512) low = true;
        if (low && a < 0 && b >= 0) {
            low = false;
            const double t = static_cast<double>(i - 1) + a / (a - b);
            if (first < 0) first = t;
            last = t;
            ++crossings;
        }
    }
    return crossings < 2 ? 0 : (crossings - 1) * kRate / (last - first);
}

double cents(double f, int midi) { return 1200 * std::log2(f / (440 * std::pow(2, (midi - 69) / 12.0))); }

TEST(Instrument, AuditionPlaysTheNotesAtTheirPitches) {
    TempDir dir(false);
    // A quick release, so that a note has died away before the next begins.
    dir.write("sine.txt", sine_text(15, 15));
    ASSERT_EQ(run_melo({"instrument", "make", "sine.txt", "SINE.TMB"}, dir.path()).status, 0);
    struct Case {
        std::vector<std::string> options;
        std::vector<int> notes;  // MIDI numbers, a quarter each at 120 a minute
    };
    const Case cases[] = {
        {{"--notes", "1 3 5 +1"}, {60, 64, 67, 72}},  // degree 1 of C major at octave 3 is middle C
        {{"--notes", "1 #4 _7", "--octave", "5"}, {84, 90, 83}},
        {{"--notes", "2 6", "--octave", "0"}, {26, 33}},
        {{"--notes", "1 0 1", "--octave", "7"}, {108, -1, 108}},  // a rest between
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"instrument", "audition", "SINE.TMB", "-o", "a.wav"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const RunResult r = run_melo(args, dir.path());
        ASSERT_EQ(r.status, 0) << r.err;
        const Sound s = read_sound(dir.file("a.wav"));
        ASSERT_EQ(s.rate, 49716);
        const auto quarter = static_cast<std::size_t>(kRate / 2);
        ASSERT_GE(s.frames(), quarter * c.notes.size());
        for (std::size_t i = 0; i < c.notes.size(); ++i) {
            // The middle of the note, clear of its start and its end.
            const double f = frequency(s, i * quarter + quarter / 5, i * quarter + quarter * 4 / 5);
            if (c.notes[i] < 0) {
                EXPECT_LT(f, 1.0) << c.options[1] << " note " << i;
                continue;
            }
            EXPECT_LT(std::abs(cents(f, c.notes[i])), 3.0)
                << c.options[1] << " note " << i << ": " << f << " Hz";
        }
    }
}

// When the level first reaches 90% of the note's peak, in seconds from the start.
double rise_time(const Sound& s) {
    int peak = 0;
    for (std::size_t i = 0; i < s.frames(); ++i) peak = std::max(peak, std::abs(int(s.samples[2 * i])));
    for (std::size_t i = 0; i < s.frames(); ++i)
        if (std::abs(int(s.samples[2 * i])) >= peak * 9 / 10) return static_cast<double>(i) / kRate;
    return -1;
}

TEST(Instrument, AuditionHasTheInstrumentsAttack) {
    TempDir dir(false);
    // Attack 15 is at once. Attack 4 at middle C (block 3, so a key scale
    // offset of 1 without key scale rate) runs at rate 4 * 4 + 1 = 17: the
    // chip's 353 ms of rate 16, 4/5 of it, 283 ms to the full level.
    const struct {
        int attack;
        double low, high;  // seconds to 90% of the peak
    } cases[] = {{15, 0.0, 0.002}, {4, 0.22, 0.30}};
    for (const auto& c : cases) {
        dir.write("i.txt", sine_text(c.attack));
        ASSERT_EQ(run_melo({"instrument", "make", "i.txt", "I.TMB"}, dir.path()).status, 0);
        const RunResult r =
            run_melo({"instrument", "audition", "I.TMB", "--notes", "1---", "-o", "a.wav"}, dir.path());
        ASSERT_EQ(r.status, 0) << r.err;
        const double t = rise_time(read_sound(dir.file("a.wav")));
        EXPECT_GE(t, c.low) << "attack " << c.attack;
        EXPECT_LE(t, c.high) << "attack " << c.attack;
    }
}

TEST(Instrument, AuditionWithWatchPlaysAgainAtEachSave) {
    TempDir dir(false);
    dir.write("i.txt", sine_text(15));
    ASSERT_EQ(run_melo({"instrument", "make", "i.txt", "I.TMB"}, dir.path()).status, 0);
    ASSERT_EQ(
        run_melo({"instrument", "audition", "I.TMB", "--notes", "1 5", "-o", "first.wav"}, dir.path()).status,
        0);
    dir.write("slow.txt", sine_text(4));
    ASSERT_EQ(run_melo({"instrument", "make", "slow.txt", "SLOW.TMB"}, dir.path()).status, 0);
    ASSERT_EQ(
        run_melo({"instrument", "audition", "SLOW.TMB", "--notes", "1 5", "-o", "second.wav"}, dir.path())
            .status,
        0);

    WatchedPlay run(dir.path(),
                    {"instrument", "audition", "I.TMB", "--notes", "1 5", "--watch", "-o", "out.wav"});
    ASSERT_TRUE(run.wait_for("watching I.TMB", 10)) << run.err();
    ASSERT_TRUE(run.wait_for("I.TMB: played; waiting for a save\n", 10)) << run.err();
    // A file cut short is reported and waited past; the next save plays.
    dir.write("I.TMB", std::string(10, '\0'));
    ASSERT_TRUE(run.wait_for("I.TMB: holds 10 bytes", 10)) << run.err();
    ASSERT_EQ(run_melo({"instrument", "make", "slow.txt", "I.TMB"}, dir.path()).status, 0);
    ASSERT_TRUE(run.wait_for("I.TMB: saved; playing it again\n", 10)) << run.err();
    ASSERT_TRUE(run.wait_for("I.TMB: played; waiting for a save\n", 10)) << run.err();
    EXPECT_EQ(run.stop(), 0);
    expect_first_then_second(dir.file("out.wav"), dir.file("first.wav"), dir.file("second.wav"));
}

TEST(Instrument, AuditionRefusesWrongPhrasesAndFiles) {
    TempDir dir(false);
    fs::copy_file(fs::path(MELODINE_SOURCE_DIR) / "examples/instruments/FLUTE.TMB", dir.file("F.TMB"));
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    const Case cases[] = {
        {{"F.TMB", "--octave", "8"}, 2, "--octave: 0 to 7"},
        {{"F.TMB", "--octave", "x"}, 2, "--octave takes a number"},
        {{"F.TMB", "--notes", "1\n.TMBPATH /"}, 2, "--notes: one line of notes"},
        {{"F.TMB", "--velocity", "0"}, 2, "--velocity: 1 to 127"},
        {{"F.TMB", "--tempo", "300"}, 2, "--tempo: 45 to 240"},
        {{"F.TMB", "-o", "a.mp3"}, 1, "the output must end in .wav or .flac"},
        {{"F.TMB", "--notes", "1 [INS=OTHER]2", "-o", "a.wav"}, 1, "error 6100"},
        {{"NONE.TMB", "-o", "a.wav"}, 1, "NONE.TMB: cannot open"},
        {{}, 2, "give one instrument file"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"instrument", "audition"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult r = run_melo(args, dir.path());
        EXPECT_EQ(r.status, c.status) << c.message << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"F.TMB"});
}

}  // namespace
}  // namespace melo::testing
