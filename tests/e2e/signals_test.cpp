// Ctrl-C, SIGTERM and SIGHUP while the real binary compiles or plays: the
// process dies by that signal (the shell sees 128 + its number), no
// temporary file is left, and an older module of the same name is intact
// (or, when the signal came after the new module was renamed into place,
// that module is complete).
#include <gtest/gtest.h>
#include <dirent.h>
#include <poll.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "../bench/score_generator.h"
#include "e2e/child_process.h"
#include "modules/module_reader.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace melodine::testing {
namespace {

using Clock = std::chrono::steady_clock;

const std::vector<uint8_t> kOldModule = {'o', 'l', 'd', ' ', 'm', 'o', 'd', 'u', 'l', 'e'};

void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

bool complete_module(const std::vector<uint8_t>& image) {
    fm::OrkModule module;
    std::string error;
    uint64_t end_tick = 0;
    return fm::parse_module(image, module, error) &&
           fm::scan_music(module.music.data(), module.music.size(), end_tick, error);
}

// How many descriptors of the process lead to files without a name in a
// test directory: the spill file from the first full buffer load on, then
// the module while it is written, with the spill file's reader.
int unnamed_files(pid_t pid) {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    DIR* d = ::opendir(fds.c_str());
    if (d == nullptr) return 0;
    int found = 0;
    while (const dirent* e = ::readdir(d)) {
        char target[4096];
        const ssize_t n = ::readlink((fds + "/" + e->d_name).c_str(), target, sizeof target - 1);
        if (n <= 0) continue;
        target[n] = '\0';
        if (std::strstr(target, "(deleted)") != nullptr && std::strstr(target, "/melodine-test-") != nullptr)
            ++found;
    }
    ::closedir(d);
    return found;
}

enum class Moment { interpreting, writing_module };

struct SignalCase {
    int signal;
    Moment moment;
    const char* name;
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class CompileSignal : public ::testing::TestWithParam<SignalCase> {};

// One try: a score of `bytes`; false when the compile ended before the
// signal could be sent (inconclusive).
bool signal_compile(const SignalCase& c, std::size_t bytes) {
    TempDir dir(false);
    bench::ScoreShape shape;
    shape.bytes = bytes;
    std::string score = bench::generate_score(shape).text;
    std::vector<std::string> files = {"big.ftm", "big.ork"};
    if (c.moment == Moment::writing_module) {
        // An instrument named after the music has spilled: the music is
        // then copied into the module, which takes long enough to be caught.
        std::string tmb(52, '\0');
        dir.write("piano.tmb", tmb);
        score = ".TMBPATH .\n" + score + "M1|[INS=PIANO]1|\n";
        files.emplace_back("piano.tmb");
    }
    dir.write("big.ftm", score);
    write_bytes(dir.file("big.ork"), kOldModule);

    // While interpreting, the compile is held at a point of its own: at /M2
    // it writes progress marks to standard error, and a pipe of one page
    // that nobody reads stops it there once the page is full.
    int marks[2] = {-1, -1};
    ChildOptions options;
    std::vector<std::string> args = {"big", "/M0"};
    if (c.moment == Moment::interpreting) {
        EXPECT_EQ(::pipe(marks), 0);
        const int page = ::fcntl(marks[1], F_SETPIPE_SZ, 4096);
        EXPECT_GT(page, 0);
        options.err_fd = marks[1];
        args[1] = "/M2";
    }
    const pid_t pid = start_child(binary_path("src/melodine"), args, dir.path(), options);
    if (marks[1] >= 0) ::close(marks[1]);
    bool sent = false;
    const auto give_up = Clock::now() + std::chrono::seconds(60);
    while (!sent && Clock::now() < give_up) {
        if (c.moment == Moment::interpreting) {
            int held = 0;
            if (::ioctl(marks[0], FIONREAD, &held) == 0 && held >= 4096 && unnamed_files(pid) >= 1) {
                ::kill(pid, c.signal);
                sent = true;
                break;
            }
        } else if (unnamed_files(pid) >= 2) {
            // The module is being written: the spill file and the module,
            // both without a name until the module is complete.
            ::kill(pid, c.signal);
            sent = true;
        }
        if (!sent && poll_child(pid) >= 0) {
            return false;  // finished before the moment came
        }
        if (!sent && c.moment == Moment::interpreting)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (!sent) ::kill(pid, SIGKILL);
    if (marks[0] >= 0) ::close(marks[0]);
    const int status = wait_child(pid);
    EXPECT_TRUE(sent) << "the compile never reached the moment";
    if (status == 0) return false;  // the signal came too late to count

    EXPECT_EQ(status, 128 + c.signal);
    EXPECT_EQ(dir.entries(), files);
    const std::vector<uint8_t> module = dir.read("big.ork");
    EXPECT_TRUE(module == kOldModule || complete_module(module))
        << "the module is neither the old one nor a complete new one (" << module.size() << " bytes)";
    return true;
}

TEST_P(CompileSignal, EndsByTheSignalAndLeavesNoTemporaryFile) {
    // Bigger scores when the compile outran the signal.
    for (const std::size_t bytes : {std::size_t{3} << 20, std::size_t{12} << 20}) {
        if (signal_compile(GetParam(), bytes)) return;
        if (::testing::Test::HasFailure()) return;
    }
    FAIL() << "the compile finished before the signal each time";
}

INSTANTIATE_TEST_SUITE_P(Signals, CompileSignal,
                         ::testing::Values(SignalCase{SIGINT, Moment::interpreting, "IntWhileInterpreting"},
                                           SignalCase{SIGTERM, Moment::interpreting, "TermWhileInterpreting"},
                                           SignalCase{SIGHUP, Moment::interpreting, "HupWhileInterpreting"},
                                           SignalCase{SIGINT, Moment::writing_module, "IntWhileWriting"},
                                           SignalCase{SIGTERM, Moment::writing_module, "TermWhileWriting"},
                                           SignalCase{SIGHUP, Moment::writing_module, "HupWhileWriting"},
                                           // Nothing to clean up after SIGKILL: no file of the
                                           // run has a name before it is complete.
                                           SignalCase{SIGKILL, Moment::interpreting, "KillWhileInterpreting"},
                                           SignalCase{SIGKILL, Moment::writing_module, "KillWhileWriting"}),
                         [](const auto& info) { return std::string(info.param.name); });

// While playing with /P through the audio device path (SDL's dummy driver):
// the signal ends the job, the terminal the player put into raw mode is
// restored, nothing temporary is left; the module completed before playing
// may stay.
class PlaySignal : public ::testing::TestWithParam<int> {};

TEST_P(PlaySignal, EndsByTheSignalAndRestoresTheTerminal) {
    TempDir dir(false);
    bench::ScoreShape shape;
    shape.bytes = 200 << 10;  // minutes of music; spills, so it is read back for playing
    shape.voices = 4;
    dir.write("song.ftm", bench::generate_score(shape).text);

    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string slave_name = ::ptsname(master);
    const int slave = ::open(slave_name.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    struct termios before {};
    ASSERT_EQ(::tcgetattr(slave, &before), 0);

    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    ChildOptions options;
    options.env = {{"-ORKPLAY", ""}};
    options.out_fd = out[1];
    options.terminal = slave_name;
    const pid_t pid = start_child(binary_path("src/melodine"), {"song", "/P"}, dir.path(), options);
    ::close(out[1]);

    // Wait for the player's line, then a little more for the music to sound.
    std::string printed;
    const auto give_up = Clock::now() + std::chrono::seconds(30);
    while (printed.find("[playing music]") == std::string::npos && Clock::now() < give_up) {
        struct pollfd p {
            out[0], POLLIN, 0
        };
        if (::poll(&p, 1, 100) > 0) {
            char buffer[4096];
            const ssize_t n = ::read(out[0], buffer, sizeof buffer);
            if (n <= 0) break;
            printed.append(buffer, static_cast<std::size_t>(n));
        }
    }
    const bool playing = printed.find("[playing music]") != std::string::npos;
    struct termios during {};
    if (playing) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::tcgetattr(slave, &during);
        ::kill(pid, GetParam());
    } else {
        ::kill(pid, SIGKILL);
    }
    const int status = wait_child(pid);
    ::close(out[0]);
    struct termios after {};
    const bool got_after = ::tcgetattr(slave, &after) == 0;
    ::close(slave);
    ::close(master);
    if (!playing) {
        const auto error = printed.find("error");
        FAIL() << "the playback path did not play: "
               << (error == std::string::npos ? "no player line"
                                              : printed.substr(error, printed.find('\n', error) - error));
    }

    EXPECT_EQ(status, 128 + GetParam());
    ASSERT_TRUE(got_after);
    EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u) << "the player did not read the keyboard in raw mode";
    EXPECT_EQ(after.c_lflag & (ICANON | ECHO), before.c_lflag & (ICANON | ECHO))
        << "terminal left in raw mode";
    const auto entries = dir.entries();
    for (const auto& name : entries) EXPECT_TRUE(name == "song.ftm" || name == "song.ork") << name;
    if (dir.exists("song.ork")) {
        EXPECT_TRUE(complete_module(dir.read("song.ork")));
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, PlaySignal, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& info) { return std::string(::sigabbrev_np(info.param)); });

}  // namespace
}  // namespace melodine::testing
