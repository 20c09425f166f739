// orkplay end to end: the real binary on real files in a temporary folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#if MELODINE_HAVE_AUDIO
#include <sndfile.h>
#endif

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// run() changes into the test folder before it starts the program, so this path and kScale have to
// be absolute; a relative one would be looked up in the wrong place.
const std::string kOrkplay = MELODINE_BINARY_DIR "/tools/orkplay/orkplay";
// tests/data/fm/scale.ork: "Scale" by "Test", remark "C major"; one
// instrument; C4 D4 E4 F4 G4 A4 B4 C5, 48 ticks each at 96 ticks per
// second: end of track at tick 384, frame floor(384 * 12428 * 49716 /
// 1193180) = 198848 (4.0 s).
const std::string kScale = MELODINE_TEST_DATA "/fm/scale.ork";
constexpr long kScaleFrames = 198848;
// 0.02 * 49716 frames, rounded down: how far a render may miss the computed end.
constexpr long kTwentyMs = 994;
// Two seconds of frames, the longest tail allowed for the last note to die away after the end of
// track.
constexpr long kRelease = 2L * 49716;

// A file that cannot be opened gives an empty vector, not an error, so callers notice it by the
// size or the contents.
Bytes read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_file(const fs::path& p, const Bytes& b) {
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

std::string text_of(const fs::path& p) {
    const Bytes b = read_file(p);
    return std::string(b.begin(), b.end());
}

struct Result {
    // The exit status, or 128 plus the signal number if the program was killed, so a crash by
    // signal 11 shows as 139. It stays -1 until a run has finished.
    int status = -1;
    std::string out, err;
};

class Orkplay : public ::testing::Test {
protected:
    void SetUp() override {
        std::string templ = (fs::path(::testing::TempDir()) / "orkplay_XXXXXX").string();
        // mkdtemp replaces the X's in the string itself, which is why it needs a writable buffer
        // and why the name is taken over afterwards. A failed ASSERT in SetUp keeps the test body
        // from running.
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        dir_ = templ;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs orkplay in the folder with stdin from /dev/null; `env` entries
    // with an empty value are removed from the environment.
    Result run(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {}) {
        // The output is caught in files inside the test folder and removed before returning, so
        // afterwards the folder holds what the test and orkplay put there.
        const fs::path out = dir_ / ".stdout", err = dir_ / ".stderr";
        const pid_t pid = fork();
        if (pid == 0) {
            // The child is a copy of the whole test program. Each failure has to end it with
            // _exit, or it would carry on running tests beside its parent.
            if (chdir(dir_.c_str()) != 0) _exit(127);
            // Cleared before `env` is applied, so an ORKPLAY set in the developer's shell cannot
            // choose the output, while a test can still set its own.
            unsetenv("ORKPLAY");
            for (const auto& [name, value] : env) {
                if (value.empty())
                    unsetenv(name.c_str());
                else
                    setenv(name.c_str(), value.c_str(), 1);
            }
            const int in = open("/dev/null", O_RDONLY);
            const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(in, 0);
            dup2(o, 1);
            dup2(e, 2);
            // Holds bare pointers into kOrkplay and `args`, which both stay alive until execv
            // replaces the process. execv needs the null pointer at the end to find the end of the
            // list.
            std::vector<char*> argv{const_cast<char*>(kOrkplay.c_str())};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(kOrkplay.c_str(), argv.data());
            // Reached only when execv failed, since on success it does not return.
            _exit(127);
        }
        Result r;
        int wstatus = 0;
        waitpid(pid, &wstatus, 0);
        r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
        r.out = text_of(out);
        r.err = text_of(err);
        fs::remove(out);
        fs::remove(err);
        return r;
    }

    fs::path dir_;
};

// Used by the audio tests alone, so a build without audio would otherwise warn about it.
[[maybe_unused]] const char* kScaleTexts = "Title:    Scale\nComposer: Test\nRemark:   C major\n";

#if MELODINE_HAVE_AUDIO

struct Sound {
    int rate = 0, channels = 0;
    // Interleaved: left and right of frame f are at 2 * f and 2 * f + 1 in a stereo file.
    std::vector<int16_t> samples;
    long frames() const { return channels ? static_cast<long>(samples.size()) / channels : 0; }
};

Sound read_sound(const fs::path& p) {
    Sound s;
    SF_INFO info{};
    SNDFILE* f = sf_open(p.c_str(), SFM_READ, &info);
    // An unreadable file gives an empty Sound with rate 0 and no channels, which the callers'
    // checks on rate or length then report.
    if (!f) return s;
    s.rate = info.samplerate;
    s.channels = info.channels;
    s.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_short(f, s.samples.data(), info.frames);
    sf_close(f);
    return s;
}

// Loudness over the frames from `from` up to but not including `to`, both sides taken together.
// The end is cut to the length of the sound, and an empty range gives 0 instead of dividing by
// zero.
double rms(const Sound& s, long from, long to) {
    double sum = 0;
    long n = 0;
    for (long i = from * s.channels; i < std::min<long>(to, s.frames()) * s.channels; ++i, ++n) {
        const double v = s.samples[static_cast<std::size_t>(i)];
        sum += v * v;
    }
    return n ? std::sqrt(sum / static_cast<double>(n)) : 0;
}

bool silent(const Sound& s) {
    return std::ranges::all_of(s.samples, [](int16_t v) { return v == 0; });
}

// Two things ride along: the capitals in OUT.FLAC show that the ending is matched in any case, and
// ORKPLAY holds a value that would be refused if -o did not take its place.
TEST_F(Orkplay, RendersAModuleToWavAndFlac) {
    for (const char* name : {"out.wav", "OUT.FLAC"}) {
        const Result r = run({"-o", name, kScale}, {{"ORKPLAY", "nonsense"}});  // -o wins
        EXPECT_EQ(r.status, 0) << name << r.err;
        EXPECT_EQ(r.out, kScaleTexts);
        EXPECT_EQ(r.err, "");
        const Sound s = read_sound(dir_ / name);
        EXPECT_EQ(s.rate, 49716);
        EXPECT_EQ(s.channels, 2);
        // The length must lie between 197854 and 299274 frames: the computed end less 20 ms, and
        // the same end plus 20 ms and the two seconds of release.
        EXPECT_GE(s.frames(), kScaleFrames - kTwentyMs) << name;
        EXPECT_LE(s.frames(), kScaleFrames + kTwentyMs + kRelease) << name;
        if (silent(s)) {
            ADD_FAILURE() << "silent render (is the synthesizer still the silent stand-in?)";
            // One failure says enough; without this, eight more would follow for the silent notes.
            continue;
        }
        // Every one of the eight notes sounds in its half second.
        for (long note = 0; note < 8; ++note) {
            // A note lasts 24856 frames. The window leaves out its first 2000 and ends well before
            // the next: for note 1 it runs from 26856 to 44856, and note 2 starts at 49712.
            const long start = note * kScaleFrames / 8;
            EXPECT_GT(rms(s, start + 2000, start + 20000), 100) << name << " note " << note;
        }
    }
}

TEST_F(Orkplay, PitchOfTheDefaultInstrument) {
    // No instruments, no texts: A4 for 96 ticks (about 1 s).
    Bytes m(40, 0);
    std::memcpy(m.data(), "ORKA\x01\x01", 6);
    // Byte 8 is the music offset, right behind the 40-byte header, and byte 12 the ticks per
    // second. The text offsets and the instrument count stay 0, meaning none.
    m[8] = 40, m[12] = 96;
    // The note is released by a velocity of 0 after 0x60 = 96 ticks, without repeating the status
    // byte.
    m.insert(m.end(), {0x00, 0x90, 0x45, 0x7F, 0x60, 0x45, 0x00, 0x00, 0xFF, 0x2F, 0x00});
    write_file(dir_ / "a4.ork", m);
    const Result r = run({"-o", "a4.wav", "a4.ork"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    const Sound s = read_sound(dir_ / "a4.wav");
    // Also keeps the reads below, which go up to frame 39773, inside the samples.
    ASSERT_GE(s.frames(), 49712);
    ASSERT_FALSE(silent(s)) << "the synthesizer renders silence";
    // Upward zero crossings of the left side from 0.2 s to 0.8 s.
    int crossings = 0;
    for (long f = 9943; f < 39773; ++f)
        if (s.samples[2 * f] < 0 && s.samples[2 * f + 2] >= 0) ++crossings;
    // At 440 Hz there are 264 crossings in 0.6 s. One crossing is worth about 1.7 Hz, so the
    // tolerance of 10 Hz allows for 6 of them.
    EXPECT_NEAR(crossings / 0.6, 440.0, 10.0);
}

TEST_F(Orkplay, OrkplayVariableNamesTheOutputFile) {
    const Result r = run({kScale}, {{"ORKPLAY", "env.wav"}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, kScaleTexts);
    const Sound s = read_sound(dir_ / "env.wav");
    EXPECT_GE(s.frames(), kScaleFrames - kTwentyMs);
}

// SDL's disk driver takes the device's place: what reaches the "device" is
// what the file render holds, sample for sample, then silence.
TEST_F(Orkplay, DevicePathGivesTheSamplesOfTheFileRender) {
    ASSERT_EQ(run({"-o", "file.wav", kScale}).status, 0);
    // ORKPLAY is unset and there is no -o, so orkplay goes to the device. The disk driver writes
    // what it receives to device.raw, and a delay of 0 keeps it from waiting in real time.
    const Result r = run({kScale}, {{"SDL_AUDIODRIVER", "disk"},
                                    {"SDL_DISKAUDIOFILE", (dir_ / "device.raw").string()},
                                    {"SDL_DISKAUDIODELAY", "0"}});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, kScaleTexts);
    const Sound file = read_sound(dir_ / "file.wav");
    const Bytes raw = read_file(dir_ / "device.raw");
    std::vector<int16_t> device(raw.size() / 2);
    std::memcpy(device.data(), raw.data(), device.size() * 2);
    ASSERT_GE(device.size(), file.samples.size());
    // The two may differ only in leading silence (SDL plays silence while
    // the device is paused, between opening and starting it): align them
    // at the first sound.
    auto first_sound = [](const std::vector<int16_t>& v) {
        std::size_t i = 0;
        while (i < v.size() && v[i] == 0) ++i;
        // Clears the lowest bit, so the index is that of a left sample even if the right side
        // sounds first: 7 becomes 6. An odd start would compare left with right.
        return i & ~std::size_t{1};
    };
    const std::size_t a = first_sound(file.samples), b = first_sound(device);
    const std::size_t n = file.samples.size() - a;
    // Makes sure that b + i stays inside the device's samples in the loop below.
    ASSERT_GE(device.size() - b, n);
    std::size_t differing = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (std::abs(file.samples[a + i] - device[b + i]) > 1) ++differing;
    EXPECT_EQ(differing, 0u);
    for (std::size_t i = b + n; i < device.size(); ++i)
        ASSERT_EQ(device[i], 0) << "after the music, at " << i;
}

#endif  // MELODINE_HAVE_AUDIO

TEST_F(Orkplay, DamagedModulesGiveOneLine) {
    const Bytes good = read_file(kScale);
    // The messages below quote this length, and the patches rely on fixed positions, so a changed
    // fixture should fail here first.
    ASSERT_EQ(good.size(), 131u);
    struct Case {
        const char* name;
        Bytes file;
        std::string reason;
    };
    // Overwrites bytes in a copy of the good module without changing its length, so each case has
    // one defect.
    auto with = [&](std::size_t at, std::initializer_list<uint8_t> bytes) {
        Bytes b = good;
        std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
        return b;
    };
    // Offsets are stored low byte first, so 00 01 is 256. Five instruments of 16 bytes from 59
    // would end at 139, past 131. The music starts at 59 + 16 = 75 and is 56 bytes long: cutting 4
    // removes exactly the end of track at music byte 52, and cutting 6 also breaks the event that
    // starts at 49.
    const Case cases[] = {
        {"text.ork", Bytes{'h', 'e', 'l', 'l', 'o', '\n'},
         "too short for a module header (6 bytes, need 40)"},
        {"magic.ork", with(0, {'M', 'T', 'h', 'd'}), "not an ORK module (no \"ORKA\" at its start)"},
        {"short.ork", Bytes(good.begin(), good.begin() + 30),
         "too short for a module header (30 bytes, need 40)"},
        {"music.ork", with(8, {0x00, 0x01}), "music offset 256 is past the end of the file (131 bytes)"},
        {"count.ork", with(36, {0x05, 0x00}),
         "instrument block (5 sets at offset 59) runs past the end of the file (131 bytes)"},
        {"title.ork", with(14, {0xF0, 0x00}), "title offset 240 is past the end of the file (131 bytes)"},
        {"cut.ork", Bytes(good.begin(), good.end() - 4), "no end of track at music byte 52"},
        {"event.ork", Bytes(good.begin(), good.end() - 6), "truncated event at music byte 49"},
        {"status.ork", with(75, {0x00, 0x3C}), "data byte with no running status at music byte 0"},
    };
    for (const Case& c : cases) {
        write_file(dir_ / c.name, c.file);
        const Result r = run({"-o", "x.wav", c.name});
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_EQ(r.err, std::string("orkplay: ") + c.name + ": " + c.reason + "\n");
        // The module is checked before the output is created, so a failed run leaves no empty
        // sound file behind.
        EXPECT_FALSE(fs::exists(dir_ / "x.wav")) << c.name;
    }
    const Result missing = run({"nothing.ork"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "orkplay: nothing.ork: cannot open: No such file or directory\n");
    fs::create_directory(dir_ / "folder.ork");
    const Result folder = run({"folder.ork"});
    EXPECT_EQ(folder.status, 1);
    EXPECT_EQ(folder.err, "orkplay: folder.ork: cannot read: Is a directory\n");
}

TEST_F(Orkplay, UsageErrors) {
    const std::string usage = "usage: orkplay [-o FILE.wav|FILE.flac [--max-seconds N]] FILE.ORK\n";
    const std::vector<std::vector<std::string>> cases = {
        {}, {"-o"}, {"-o", "x.wav"}, {"a.ork", "b.ork"}, {"-x", "a.ork"},
    };
    for (const auto& args : cases) {
        const Result r = run(args);
        EXPECT_EQ(r.status, 2) << args.size();
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, usage);
    }
    // A wrong ending gets its own line in front of the usage text, as the usage alone would not
    // say which argument was wrong.
    const Result r = run({"-o", "x.mp3", kScale});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "orkplay: x.mp3: the output must end in .wav or .flac\n" + usage);
}

// These command lines are valid, so the status is 1 and no usage text appears. "none" is a known
// value with a message of its own, apart from a value that makes no sense.
TEST_F(Orkplay, NoDriverForNoneOrNonsense) {
    const Result none = run({kScale}, {{"ORKPLAY", "none"}});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err, "orkplay: ORKPLAY=none: no driver\n");
    const Result bad = run({kScale}, {{"ORKPLAY", "speaker"}});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err, "orkplay: ORKPLAY=speaker: not \"none\" nor a file name ending in .wav or .flac\n");
    // No device at all: SDL's dummy driver cannot be picked by chance,
    // so name one that does not exist.
    const Result device = run({kScale}, {{"SDL_AUDIODRIVER", "no_such_driver"}});
    EXPECT_EQ(device.status, 1);
    // The wording of the reason is left open here; what counts is the program's name in front and
    // a single line.
    EXPECT_EQ(device.err.rfind("orkplay: ", 0), 0u);
    EXPECT_EQ(std::count(device.err.begin(), device.err.end(), '\n'), 1);
}

}  // namespace
