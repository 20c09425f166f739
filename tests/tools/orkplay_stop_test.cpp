// orkplay playing on a terminal (SDL's dummy device): a key or a stop
// signal ends the play and the program itself, with the shell's status
// for the signal (128 + its number), the terminal as it was; Ctrl-Z gives
// the terminal back while stopped and takes it again after.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "e2e/child_process.h"
#include "module_bytes.h"
#include "support/temp_dir.h"

namespace melodine::testing {
namespace {

using Clock = std::chrono::steady_clock;

// A module of 96 ticks a second holding one pause of 0x0FFFFFFF ticks (a
// month), so that only a key or a signal ends it.
std::string endless_module() { return module_bytes("", std::string("\xFF\xFF\xFF\x7F\xFF\x2F\x00", 7)); }

bool raw(int tty) {
    termios t{};
    return ::tcgetattr(tty, &t) == 0 && (t.c_lflag & (ICANON | ECHO)) == 0;
}

// Until `done()`, asked every 10 ms; false after 30 s.
template <typename Done>
bool wait_until(Done done) {
    const auto give_up = Clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (Clock::now() > give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Until the terminal is raw (`want`) or not.
bool wait_for_mode(int tty, bool want) {
    return wait_until([&] { return raw(tty) == want; });
}

class Terminal {
public:
    Terminal() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
        name_ = ::ptsname(master_);
        slave_ = ::open(name_.c_str(), O_RDWR | O_NOCTTY);
    }
    ~Terminal() {
        if (slave_ >= 0) ::close(slave_);
        if (master_ >= 0) ::close(master_);
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;
    bool ok() const { return slave_ >= 0; }
    const std::string& name() const { return name_; }
    int slave() const { return slave_; }
    void type(const char* keys) const { ASSERT_GT(::write(master_, keys, std::strlen(keys)), 0); }

private:
    int master_ = -1, slave_ = -1;
    std::string name_;
};

struct StopCase {
    const char* name;
    int signal;  // 0: a key
    int status;  // orkplay's exit status
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class OrkplayStop : public ::testing::TestWithParam<StopCase> {};

TEST_P(OrkplayStop, EndsThePlayAndGivesTheTerminalBack) {
    const StopCase& c = GetParam();
    TempDir dir(false);
    dir.write("endless.ork", endless_module());
    Terminal tty;
    ASSERT_TRUE(tty.ok());
    ChildOptions options;
    options.env = {{"-ORKPLAY", ""}};
    options.terminal = tty.name();
    const pid_t pid = start_child(binary_path("tools/orkplay/orkplay"), {"endless.ork"}, dir.path(), options);
    const bool playing = wait_for_mode(tty.slave(), true);
    if (!playing) ::kill(pid, SIGKILL);
    if (c.signal != 0)
        ::kill(pid, c.signal);
    else
        tty.type("q");
    int raw_status = 0;
    ASSERT_EQ(::waitpid(pid, &raw_status, 0), pid);
    ASSERT_TRUE(playing) << "the terminal never went into raw mode";
    ASSERT_TRUE(WIFEXITED(raw_status)) << "ended by signal " << WTERMSIG(raw_status);
    EXPECT_EQ(WEXITSTATUS(raw_status), c.status);
    EXPECT_FALSE(raw(tty.slave())) << "terminal left in raw mode";
}

// Expected statuses: 128 + SIGINT (2), SIGTERM (15), SIGHUP (1), SIGQUIT (3).
INSTANTIATE_TEST_SUITE_P(Tools, OrkplayStop,
                         ::testing::Values(StopCase{"Key", 0, 0}, StopCase{"Int", SIGINT, 130},
                                           StopCase{"Term", SIGTERM, 143}, StopCase{"Hup", SIGHUP, 129},
                                           StopCase{"Quit", SIGQUIT, 131}),
                         [](const auto& info) { return std::string(info.param.name); });

// Ctrl-Z needs a stopped program's group to have a parent in the session
// (a group without one is not stopped at all): a session leader stands in
// for the shell, puts orkplay into a group of its own in the foreground,
// tells its number and ends with its status.
pid_t start_in_job(const std::string& directory, const std::string& terminal, int report_fd) {
    const pid_t leader = ::fork();
    if (leader != 0) return leader;
    ::setsid();
    const int tty = ::open(terminal.c_str(), O_RDWR);  // the controlling terminal now
    int go[2];
    if (tty < 0 || ::pipe(go) != 0) ::_exit(126);
    const pid_t player = ::fork();
    if (player == 0) {
        ::setpgid(0, 0);
        char ready = 0;
        if (::read(go[0], &ready, 1) != 1) ::_exit(126);  // in the foreground first
        const int null_fd = ::open("/dev/null", O_RDWR);
        ::dup2(tty, 0);
        ::dup2(null_fd, 1);
        ::dup2(null_fd, 2);
        ::signal(SIGTTOU, SIG_DFL);
        exec_in(directory, binary_path("tools/orkplay/orkplay"), {"endless.ork"}, {{"-ORKPLAY", ""}});
    }
    ::setpgid(player, player);
    ::signal(SIGTTOU, SIG_IGN);
    ::tcsetpgrp(tty, player);
    if (::write(go[1], "1", 1) != 1 || ::write(report_fd, &player, sizeof player) != sizeof player)
        ::_exit(126);
    int status = 0;
    while (::waitpid(player, &status, 0) < 0) {}
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}

// The state letter of /proc/PID/stat: 'T' when stopped.
char process_state(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto paren = line.rfind(')');
    return paren == std::string::npos || paren + 2 >= line.size() ? '?' : line[paren + 2];
}

bool wait_for_state(pid_t pid, char want) {
    return wait_until([&] { return process_state(pid) == want; });
}

TEST(OrkplaySuspend, GivesTheTerminalBackWhileStoppedAndTakesItAgainAfter) {
    TempDir dir(false);
    dir.write("endless.ork", endless_module());
    Terminal tty;
    ASSERT_TRUE(tty.ok());
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t leader = start_in_job(dir.path(), tty.name(), report[1]);
    ::close(report[1]);
    pid_t player = -1;
    const bool started = ::read(report[0], &player, sizeof player) == sizeof player;
    ::close(report[0]);
    const bool playing = started && wait_for_mode(tty.slave(), true);
    bool stopped = false, cooked_while_stopped = false, raw_again = false;
    if (playing) {
        ::kill(player, SIGTSTP);
        stopped = wait_for_state(player, 'T');
        cooked_while_stopped = !raw(tty.slave());
        ::kill(player, SIGCONT);
        raw_again = wait_for_mode(tty.slave(), true);
        tty.type("q");
    } else if (started) {
        ::kill(player, SIGKILL);
    }
    int raw_status = 0;
    ASSERT_EQ(::waitpid(leader, &raw_status, 0), leader);
    ASSERT_TRUE(playing) << "the terminal never went into raw mode";
    EXPECT_TRUE(stopped) << "Ctrl-Z did not stop the program";
    EXPECT_TRUE(cooked_while_stopped) << "terminal raw while the program was stopped";
    EXPECT_TRUE(raw_again) << "terminal not raw again after the program went on";
    ASSERT_TRUE(WIFEXITED(raw_status));
    EXPECT_EQ(WEXITSTATUS(raw_status), 0);
    EXPECT_FALSE(raw(tty.slave()));
}

}  // namespace
}  // namespace melodine::testing
