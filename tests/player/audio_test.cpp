/*
 * Checks how rendered sound leaves the player: samples go through a file or device sink, or a
 * whole piece goes through a driver, and the result is read back from disk and compared. It also
 * covers how a setting string selects the driver, and how long a piece lasts and is shown on the
 * progress line. Tests that need real output are compiled only with MELODINE_HAVE_AUDIO, while
 * choosing and timing are tested in either build. Output must be closed before it is read back, so
 * sinks and drivers mostly live in an inner scope. Environment variables are shared by the whole
 * process and are therefore changed only through a scoped guard.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "player/audio_sink.h"
#include "player/driver_select.h"
#include "player/progress_line.h"
#include "player/sequencer.h"

#if MELODINE_HAVE_AUDIO
#include <sndfile.h>
#endif

namespace {

// The process id keeps test processes running at the same time from overwriting each other's
// files.
std::string temp_path(const std::string& name) {
    return ::testing::TempDir() + "/audio_test_" + std::to_string(getpid()) + "_" + name;
}

// A stereo ramp with a different value on each side.
std::vector<int16_t> ramp(std::size_t frames) {
    std::vector<int16_t> s(2 * frames);
    for (std::size_t i = 0; i < frames; ++i) {
        // Left runs from -10000 to 9999 and then wraps, right from 0 down to -2999. Frame 0 is
        // (-10000, 0) and frame 3001 is (-6999, -1), so swapped channels or a shifted frame show
        // up in a comparison.
        s[2 * i] = static_cast<int16_t>(static_cast<int>(i % 20000) - 10000);
        s[2 * i + 1] = static_cast<int16_t>(-static_cast<int>(i % 3000));
    }
    return s;
}

// Sets an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is copied because the pointer from getenv may become invalid once the
        // variable is changed. had_ tells a variable that was unset from one that was set but
        // empty.
        if (const char* old = std::getenv(name)) old_ = old, had_ = true;
        // A null value means the variable is unset for the scope.
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the guard; the tests pass string
    // literals.
    const char* name_;
    std::string old_;
    bool had_ = false;
};

#if MELODINE_HAVE_AUDIO

TEST(FileOutput, WritesWhatLibsndfileReadsBack) {
    struct Case {
        const char* name;
        int major_format;
    };
    // The mixed-case names check that the format is picked from the extension without regard to
    // case.
    const Case cases[] = {
        {"out.wav", SF_FORMAT_WAV},
        {"OUT.WAV", SF_FORMAT_WAV},
        {"out.flac", SF_FORMAT_FLAC},
        {"Out.Flac", SF_FORMAT_FLAC},
    };
    const auto samples = ramp(12345);
    for (const Case& c : cases) {
        const std::string path = temp_path(c.name);
        {
            auto sink = fm::make_file_sink(path);
            ASSERT_TRUE(sink->open(fm::Synth::kSampleRate, 2)) << sink->error();
            EXPECT_TRUE(fm::file_sink_clipping(*sink)) << c.name;
            EXPECT_FALSE(sink->realtime());
            ASSERT_TRUE(sink->write(samples.data(), 10000));
            // write counts frames but the pointer moves in samples: 10000 stereo frames are 20000
            // values. The two calls add up to 12345 frames, which shows that consecutive writes
            // join without a gap.
            ASSERT_TRUE(sink->write(samples.data() + 20000, 2345));
            sink->close();
        }
        // libsndfile wants the format field zeroed before a file is opened for reading.
        SF_INFO info{};
        SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
        ASSERT_NE(f, nullptr) << c.name;
        EXPECT_EQ(info.samplerate, 49716) << c.name;
        EXPECT_EQ(info.channels, 2) << c.name;
        EXPECT_EQ(info.frames, 12345) << c.name;
        EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, c.major_format) << c.name;
        EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_16) << c.name;
        std::vector<int16_t> back(std::size_t{2} * 12345);
        EXPECT_EQ(sf_readf_short(f, back.data(), 12345), 12345);
        sf_close(f);
        // Exact equality is fair because both containers hold 16-bit PCM and FLAC is lossless.
        EXPECT_EQ(back, samples) << c.name;
        std::remove(path.c_str());
    }
}

// A WAV opened for more than 4 GiB is RF64 while written; one that stays
// small is a RIFF WAV (extensible) when closed. Abandoned, nothing is left.
TEST(FileOutput, LargeWavIsRf64UntilItStaysSmall) {
    const std::string path = temp_path("large.wav");
    const auto samples = ramp(12345);
    {
        auto sink = fm::make_file_sink(path, true);
        ASSERT_TRUE(sink->open(fm::Synth::kSampleRate, 2)) << sink->error();
        ASSERT_TRUE(sink->write(samples.data(), 12345));
        sink->close();
        // Asked after close, so that a failure while finishing the file would show as well.
        EXPECT_EQ(sink->error(), "");
    }
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(info.frames, 12345);
    sf_close(f);
    // libsndfile opens RIFF and RF64 alike, so the first four bytes are read directly to tell
    // which one is on disk.
    std::FILE* raw = std::fopen(path.c_str(), "rb");
    ASSERT_NE(raw, nullptr);
    char magic[4] = {};
    EXPECT_EQ(std::fread(magic, 1, 4, raw), 4u);
    std::fclose(raw);
    EXPECT_EQ(std::string(magic, 4), "RIFF");
    std::remove(path.c_str());

    auto dropped = fm::make_file_sink(path, true);
    ASSERT_TRUE(dropped->open(fm::Synth::kSampleRate, 2));
    ASSERT_TRUE(dropped->write(samples.data(), 12345));
    dropped->abandon();
    // Closing after abandon must not bring the file back.
    dropped->close();
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(FileOutput, FailureToCreateNamesTheFile) {
    const std::string path = ::testing::TempDir() + "/no_such_dir_for_audio/x.wav";
    auto sink = fm::make_file_sink(path);
    EXPECT_FALSE(sink->open(fm::Synth::kSampleRate, 2));
    // rfind with position 0 matches only at the start, so this is a prefix test. The system's
    // reason that follows is left open.
    EXPECT_EQ(sink->error().rfind(path + ": cannot create: ", 0), 0u) << sink->error();
}

TEST(FileOutput, DriverRendersAWholePieceToAFile) {
    const std::string path = temp_path("piece.wav");
    // Two A4 notes of 48 ticks each, end at tick 96: 49712 frames.
    const std::vector<uint8_t> music = {0x00, 0x90, 0x45, 0x7F, 0x30, 0x45, 0x00, 0x00, 0x48,
                                        0x7F, 0x30, 0x48, 0x00, 0x00, 0xFF, 0x2F, 0x00};
    // In the bytes above, 0x30 is a delta of 48 ticks and a note with velocity 0 is a note-off;
    // the later notes reuse status 0x90. So 48 + 48 = 96 ticks, and 96 * 12428 * 49716 / 1193180
    // gives 49712 frames.
    std::string error;
    fm::DriverChoice choice = fm::choose_driver(path.c_str());
    ASSERT_EQ(choice.kind, fm::DriverChoice::Kind::file);
    {
        auto driver = fm::open_driver(choice, error);
        ASSERT_TRUE(driver) << error;
        std::atomic<uint8_t> status{0};
        driver->set_status_address(&status);
        // The clock is a divisor of 1193180 Hz: 12428 gives about 96.007 ticks per second.
        driver->set_driver_clock(12428);
        driver->play_music(music.data(), music.size());
        // Without this wait the driver could be destroyed, and the file ended, before the piece is
        // complete.
        driver->wait_idle();
        EXPECT_EQ(status.load(), 0);
    }
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr);
    sf_close(f);
    // The end of track is the least length. The last note may ring on after it, but no longer than
    // the release limit.
    EXPECT_GE(info.frames, 49712);
    EXPECT_LE(info.frames, 49712 + fm::Sequencer::kReleaseLimitFrames);
    std::remove(path.c_str());
}

// SDL's disk driver stands in for the device: it writes what it is given,
// raw, as fast as it is fed.
TEST(DeviceOutput, DiskDriverGetsExactlyTheSamplesWritten) {
    const std::string raw = temp_path("device.raw");
    // The variables must be set before the sink opens its device, since SDL reads them then.
    ScopedEnv driver("SDL_AUDIODRIVER", "disk");
    ScopedEnv file("SDL_DISKAUDIOFILE", raw.c_str());
    ScopedEnv delay("SDL_DISKAUDIODELAY", "0");
    const auto samples = ramp(30000);
    {
        auto sink = fm::make_device_sink();
        ASSERT_TRUE(sink->open(fm::Synth::kSampleRate, 2)) << sink->error();
        EXPECT_TRUE(sink->realtime());
        for (std::size_t f = 0; f < 30000; f += 1000) ASSERT_TRUE(sink->write(samples.data() + 2 * f, 1000));
        // Waits for the queue to empty, so that closing cuts nothing off.
        sink->drain();
        EXPECT_EQ(sink->queued_frames(), 0u);
        sink->close();
    }
    std::ifstream in(raw, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(bytes.size(), samples.size() * 2);
    std::vector<int16_t> got(bytes.size() / 2);
    std::memcpy(got.data(), bytes.data(), got.size() * 2);
    // SDL plays silence while a device is paused, between opening and
    // starting it: skip that. The ramp starts at -10000 on the left, so
    // its first frame is the first sound; after it, only silence.
    std::size_t start = 0;
    while (start < got.size() && got[start] == 0) ++start;
    // Left samples sit at even indexes, so an odd start would mean that the channels had changed
    // sides.
    ASSERT_EQ(start % 2, 0u);
    ASSERT_GE(got.size() - start, samples.size());
    const std::vector<int16_t> head(got.begin() + static_cast<std::ptrdiff_t>(start),
                                    got.begin() + static_cast<std::ptrdiff_t>(start + samples.size()));
    EXPECT_EQ(head, samples);
    for (std::size_t i = start + samples.size(); i < got.size(); ++i) ASSERT_EQ(got[i], 0) << i;
    std::remove(raw.c_str());
}

TEST(DeviceOutput, DiscardDropsWhatIsQueued) {
    const std::string raw = temp_path("discard.raw");
    ScopedEnv driver("SDL_AUDIODRIVER", "disk");
    ScopedEnv file("SDL_DISKAUDIOFILE", raw.c_str());
    ScopedEnv delay("SDL_DISKAUDIODELAY", "0");
    // Declared after the guards and so destroyed before them: the variables hold for the sink's
    // whole life.
    auto sink = fm::make_device_sink();
    ASSERT_TRUE(sink->open(fm::Synth::kSampleRate, 2)) << sink->error();
    const auto samples = ramp(1000);
    ASSERT_TRUE(sink->write(samples.data(), 1000));
    EXPECT_TRUE(sink->discard());
    // A little may already be beyond recall. 240 frames are about 5 ms at 49716 Hz, against the
    // 1000 written.
    EXPECT_LE(sink->queued_frames(), 240u);
    sink->close();
    std::remove(raw.c_str());
}

#endif  // MELODINE_HAVE_AUDIO

TEST(DriverChoice, FollowsTheOrkplayVariable) {
    using K = fm::DriverChoice::Kind;
    struct Case {
        const char* value;
        K kind;
    };
    // Unset and empty both mean the device. "none" must match exactly, so "NONE" is invalid, while
    // extensions match in either case and only at the very end of the name.
    const Case cases[] = {
        {nullptr, K::device},         {"", K::device},     {"none", K::none},       {"a.wav", K::file},
        {"/tmp/B.FLAC", K::file},     {"x.Wav", K::file},  {"NONE", K::invalid},    {"speaker", K::invalid},
        {"song.wav.txt", K::invalid}, {".wa", K::invalid}, {"out.mp3", K::invalid},
    };
    for (const Case& c : cases) {
        const fm::DriverChoice choice = fm::choose_driver(c.value);
        EXPECT_EQ(choice.kind, c.kind) << (c.value ? c.value : "(unset)");
        if (c.kind == K::file) {
            EXPECT_EQ(choice.path, c.value);
        }
        if (c.kind == K::invalid) {
            EXPECT_FALSE(choice.reason.empty());
        }
    }
    EXPECT_EQ(fm::choose_driver("speaker").reason,
              "ORKPLAY=speaker: not \"none\" nor a file name ending in .wav or .flac");
}

TEST(DriverChoice, NotInstalledForNoneAndForNonsense) {
    {
        ScopedEnv env("ORKPLAY", "none");
        testing::internal::CaptureStderr();
        std::string why;
        EXPECT_EQ(fm::open_driver_from_environment(&why), nullptr);
        // Opening prints nothing itself; the reason goes to the caller through the string.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(why, "ORKPLAY=none: no driver");
    }
    {
        ScopedEnv env("ORKPLAY", "speaker");
        testing::internal::CaptureStderr();
        std::string why;
        EXPECT_EQ(fm::open_driver_from_environment(&why), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        // For an invalid value the line shown to the user is the reason unchanged.
        EXPECT_EQ(fm::driver_absence_line(why),
                  "ORKPLAY=speaker: not \"none\" nor a file name ending in .wav or .flac");
    }
#if MELODINE_HAVE_AUDIO
    {
        const std::string path = temp_path("env.flac");
        ScopedEnv env("ORKPLAY", path.c_str());
        auto driver = fm::open_driver_from_environment();
        ASSERT_NE(driver, nullptr);
        EXPECT_FALSE(driver->realtime());
        // Destroys the driver, and with it the open output, before the file is removed.
        driver.reset();
        std::remove(path.c_str());
    }
#endif
}

TEST(Progress, DurationOfTheEventStream) {
    // End of track at tick 96 + 128.
    const std::vector<uint8_t> music = {0x00, 0x90, 0x45, 0x7F, 0x60, 0x45,
                                        0x00, 0x81, 0x00, 0xFF, 0x2F, 0x00};
    // The delta 0x81 0x00 is 1 * 128 + 0 = 128 ticks, so the end lies at 96 + 128 = 224 ticks,
    // about 2.33 s.
    EXPECT_NEAR(fm::music_seconds(music.data(), music.size(), 12428), 224.0 * 12428 / 1193180, 1e-9);
    // Without its last byte the end-of-track event is incomplete, and -1 reports that no length is
    // known.
    EXPECT_EQ(fm::music_seconds(music.data(), music.size() - 1, 12428), -1.0);
    fm::OrkModule m;
    m.ticks_per_second = 20;  // divisor 59659: exactly 20 ticks per second
    m.music = music;
    EXPECT_NEAR(fm::module_seconds(m), 224.0 / 20, 1e-9);
}

TEST(Progress, LineText) {
    struct Case {
        const char* title;
        double elapsed, total;
        std::size_t width;
        const char* text;
    };
    // Elapsed time is cut to whole seconds but the total is rounded: 59.99 shows as 0:59 and 1:00.
    // Elapsed never passes the total, and width 0 sets no limit. At width 24 the times take 11
    // columns and the gap 2, so the title is shortened to 10 with its dots, 23 in all. At width 12
    // only the times fit and the title goes.
    const Case cases[] = {
        {"Evening Song", 12.4, 225.0, 80, "Evening Song  0:12 / 3:45"},
        {"", 59.99, 59.99, 80, "0:59 / 1:00"},
        {"", 0, 59.4, 80, "0:00 / 0:59"},
        {"Long", 3725, 7200, 0, "Long  1:02:05 / 2:00:00"},
        {"Past", 300, 200, 80, "Past  3:20 / 3:20"},
        {"A very long title indeed", 1, 2, 24, "A very ...  0:01 / 0:02"},
        {"Narrow", 1, 2, 12, "0:01 / 0:02"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fm::format_progress(c.title, c.elapsed, c.total, c.width), c.text) << c.title;
}

TEST(Progress, NothingWhenNotATerminal) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    {
        // A pipe is not a terminal, so the line must stay inactive. The inner scope makes the
        // destructor run while the pipe is still open, so its output would be caught too.
        fm::ProgressLine line("Title", 10, true, fds[1]);
        EXPECT_FALSE(line.active());
        line.update(1);
        line.clear();
    }
    // read returns 0 only once no write end is open; with this one left open it would block on the
    // empty pipe.
    close(fds[1]);
    char buf[16];
    EXPECT_EQ(read(fds[0], buf, sizeof buf), 0);
    close(fds[0]);
}

}  // namespace
