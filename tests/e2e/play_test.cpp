// Playing with /P through the software FM driver: to a file, to SDL's disk
// and dummy devices, and stopped by a key on the terminal.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sndfile.h>
#include <thread>

#include "support/run_binary.h"
#include "support/sound_file.h"
#include "support/temp_dir.h"

namespace melodine::testing {
namespace {

// Plays short scores through the real program and judges the sound by its length, its loudness or
// its samples. Lengths are worked out in ticks and divided by this rate, about 96.007 a second, so
// 192 ticks last just under 2 seconds. File renders are the reference: the device test compares
// its raw output with one sample by sample. The terminal test runs the program on a
// pseudo-terminal and measures how soon a key ends it.
constexpr double kTicksPerSecond = 1193180.0 / 12428;  // the driver's clock at 96 ticks a second

// Every /P without a driver: error 6119 as always, and the cause on
// standard error after the banner. Both streams into one pipe show the
// order.
TEST(Play, WhyThereIsNoDriverFollowsTheBanner) {
    TempDir dir(false);
    dir.write("song.ftm", "M1|1 2 3 4|\n");
    const std::string banner = "MELODINE 1.0 - FM music score compiler\n";
    const std::string end = "SONG.FTM: error 6119: ORKPLAY not installed.\nError found! SONG.ORK deleted\n";
    const struct {
        Environment env;
        std::string cause;  // the whole line, or its start when it ends in "..."
    } cases[] = {
        {{{"ORKPLAY", "none"}}, ""},  // asked for: nothing to explain
        {{{"ORKPLAY", "song.mp3"}},
         "ORKPLAY=song.mp3: not \"none\" nor a file name ending in .wav or .flac\n"},
        {{{"ORKPLAY", "no/dir/out.wav"}},
         "ORKPLAY: no/dir/out.wav: cannot create: System error : No such file or directory.\n"},
        {{{"-ORKPLAY", ""}, {"SDL_AUDIODRIVER", "no-such-driver"}}, "ORKPLAY: no audio: ..."},
        {{{"-ORKPLAY", ""}, {"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", dir.file("no/dir/out.raw")}},
         "ORKPLAY: cannot open the audio device: ..."},
    };
    for (const auto& c : cases) {
        Environment env = c.env;
        // The argument after the shell's command string becomes $0, here the program's path.
        // Because of exec the shell is replaced, and the status is the program's own.
        const RunResult r = run_binary(
            "/bin/sh", {"-c", "exec \"$0\" song /P /M0 2>&1", binary_path("src/melodine")}, dir.path(), env);
        EXPECT_EQ(r.status, 1) << c.cause;
        ASSERT_EQ(r.out.rfind(banner, 0), 0u) << r.out;
        // Makes sure banner and ending both fit, as the unsigned subtraction for the cause's
        // length would wrap around otherwise.
        ASSERT_GE(r.out.size(), banner.size() + end.size()) << r.out;
        // Whatever stands between the banner and the two closing lines; empty for "none".
        const std::string cause = r.out.substr(banner.size(), r.out.size() - banner.size() - end.size());
        EXPECT_EQ(r.out.substr(r.out.size() - end.size()), end) << r.out;
        if (c.cause.ends_with("...")) {
            // The rest of the line comes from the audio library, so only its start is compared.
            // The next check wants the first line break at the very end: one line, no more.
            EXPECT_EQ(cause.rfind(c.cause.substr(0, c.cause.size() - 3), 0), 0u) << cause;
            EXPECT_EQ(cause.find('\n'), cause.size() - 1) << cause;
        } else {
            EXPECT_EQ(cause, c.cause);
        }
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"song.ftm"});
    }
}

TEST(Play, RendersToAFileTheLengthOfTheMusic) {
    TempDir dir(false);
    dir.write("song.ftm", ".TITLE Four notes\nM1|1 2 3 4|\n");
    const RunResult r = run_melodine({"song", "/P", "/M0"}, dir.path(), {{"ORKPLAY", "out.wav"}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "MELODINE 1.0 - FM music score compiler\n  [job completed]\n");
    EXPECT_EQ(r.err, "");  // no status line when standard error is not a terminal
    EXPECT_TRUE(dir.exists("song.ork"));
    const Sound s = read_sound(dir.file("out.wav"));
    EXPECT_EQ(s.rate, 49716);
    EXPECT_EQ(s.channels, 2);
    // Ten units make a tick, so four quarters of 480 units give 192 ticks, about 2 seconds.
    const double music = 192 / kTicksPerSecond;  // 1,920 units are 192 ticks
    EXPECT_GE(s.seconds(), music - 0.02);
    // The same 0.02 s of tolerance as below, plus up to 2 s for the last note to fade.
    EXPECT_LE(s.seconds(), music + 2.02);  // the release dies away within 2 s
    // Rules out a file of the right length that holds only silence.
    EXPECT_GT(s.peak(), 500);
}

TEST(Play, SpilledMusicIsPlayedFromTheModule) {
    TempDir dir(false);
    // Eight voices of 1,250 notes of 15 units: 18,750 units, about 80 kB of events.
    std::string score;
    // Five slashes halve a quarter five times: 480 / 32 = 15 units, or 1.5 ticks. Notes therefore
    // also fall between whole ticks, and the total length below shows whether the fractions add
    // up. The degree depends on note and voice, (n + v) % 7, which gives 1 to 7.
    for (int v = 1; v <= 8; ++v)
        for (int line = 0; line < 50; ++line) {
            score += "M" + std::to_string(v) + "|";
            for (int n = 0; n < 25; ++n)
                score += std::string(1, static_cast<char>('1' + (n + v) % 7)) + "/////";
            score += "\n";
        }
    dir.write("long.ftm", score);
    const RunResult r = run_melodine({"long", "/P"}, dir.path(), {{"ORKPLAY", "long.flac"}});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Temporary file %%ORK%% created\n"), std::string::npos);
    const Sound s = read_sound(dir.file("long.flac"));
    // 18,750 units are 1,875 ticks, about 19.5 seconds. Music cut off at the first 65,535 bytes of
    // events would come out too short.
    const double music = 1875 / kTicksPerSecond;
    EXPECT_GE(s.seconds(), music - 0.02);
    EXPECT_LE(s.seconds(), music + 2.02);
    EXPECT_GT(s.peak(), 500);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"long.flac", "long.ftm", "long.ork"}));
}

TEST(Play, DeviceGivesTheSamplesOfTheFileRender) {
    TempDir dir(false);
    dir.write("song.ftm", "M1|1 2 3 4|\nM2|5---|\n");
    // The file render comes first and serves as the reference for the device run.
    ASSERT_EQ(run_melodine({"song", "/P", "/M0"}, dir.path(), {{"ORKPLAY", "file.wav"}}).status, 0);
    const RunResult r = run_melodine({"song", "/P", "/M0"}, dir.path(),
                                     {{"-ORKPLAY", ""},
                                      {"SDL_AUDIODRIVER", "disk"},
                                      {"SDL_DISKAUDIOFILE", dir.file("device.raw")},
                                      {"SDL_DISKAUDIODELAY", "0"}});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const Sound file = read_sound(dir.file("file.wav"));
    const auto bytes = dir.read("device.raw");
    // The disk device writes plain 16-bit samples, low byte first; the bytes FF FF become 65,535
    // and, as int16_t, -1.
    std::vector<int16_t> raw(bytes.size() / 2);
    for (std::size_t i = 0; i < raw.size(); ++i)
        raw[i] = static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    // The device may play silence before the music starts: line both up at
    // their first sound.
    const auto first_sound = [](const std::vector<int16_t>& v) {
        // Gives the vector's size when all samples are zero, which the check on from_file below
        // turns into a failure.
        return static_cast<std::size_t>(std::find_if(v.begin(), v.end(), [](int16_t x) { return x != 0; }) -
                                        v.begin());
    };
    const std::size_t from_file = first_sound(file.samples), from_raw = first_sound(raw);
    ASSERT_LT(from_file, file.samples.size());
    // From its first sound on, the device output must be at least as long as the file's, or the
    // loop below would read past its end.
    ASSERT_GE(raw.size() - from_raw, file.samples.size() - from_file);
    int worst = 0;
    for (std::size_t i = from_file; i < file.samples.size(); ++i)
        worst = std::max(worst, std::abs(raw[from_raw + i - from_file] - file.samples[i]));
    // A difference of up to 2 steps of the 16-bit range is accepted.
    EXPECT_LE(worst, 2);
    // The device may run on after the music, but only with zeros.
    for (std::size_t i = from_raw + file.samples.size() - from_file; i < raw.size(); ++i)
        ASSERT_EQ(raw[i], 0) << "silence after the music";
}

TEST(Play, AKeyOnTheTerminalStopsTheMusic) {
    TempDir dir(false);
    std::string score = "M1|";
    // Thirty bars of 2 seconds each, far longer than the test waits, so an early end can only come
    // from the key.
    for (int i = 0; i < 30; ++i) score += "1 2 3 4|";
    dir.write("song.ftm", score + "\n");  // 60 seconds
    int master = -1;
    // The child gets the new terminal as its standard input, output and error; the test holds the
    // other end in `master`.
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) exec_in(dir.path(), binary_path("src/melodine"), {"song", "/P", "/M0"}, {{"-ORKPLAY", ""}});
    // Gives the program time to compile and begin playing before the key is pressed.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto pressed = std::chrono::steady_clock::now();
    // The three bytes are one escape sequence, so the program has to cope with a key that is
    // longer than one character.
    ASSERT_EQ(::write(master, "\x1b[B", 3), 3);  // a key of three bytes
    int status = 0;
    pid_t done = 0;
    // Checks for the child's end without blocking and gives up after 5 seconds, so a program that
    // ignores the key cannot hang the test.
    while ((done = ::waitpid(pid, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() - pressed < std::chrono::seconds(5)) {
        char drain[4096];
        struct pollfd p {
            master, POLLIN, 0
        };
        // Reads away what the program prints, since a full terminal buffer would block it. The 5
        // ms timeout keeps the time measured close to the real end. Once the child has closed its
        // side, poll returns at once and read fails, hence the yield.
        if (::poll(&p, 1, 5) > 0 && ::read(master, drain, sizeof drain) <= 0) std::this_thread::yield();
    }
    const auto elapsed = std::chrono::steady_clock::now() - pressed;
    // Ends a child that is still running, so it does not outlive the failed check below.
    if (done == 0) ::kill(pid, SIGKILL);
    ::close(master);
    ASSERT_EQ(done, pid);
    EXPECT_TRUE(WIFEXITED(status));
    // Stopping by key counts as success: status 0, and the module stays, unlike after a missing
    // driver.
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_LT(elapsed, std::chrono::milliseconds(250));
    EXPECT_TRUE(dir.exists("song.ork"));
}

}  // namespace
}  // namespace melodine::testing
