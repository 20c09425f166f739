// How long melo play --watch takes from a save to the new version's sound:
// the real binary plays a 16-bar score to the audio device (SDL's dummy
// device keeps real-time pace without a sound card), the score is saved
// again and again with one bar changed, and the time from each save to
// the line that melo prints once the driver plays the new music is taken.
// The device's own buffer (a few milliseconds) comes on top.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::string score(int version) {
    std::string s = ".TITLE Latency\n.TEMPO 120\n";
    for (int voice = 1; voice <= 4; ++voice) {
        s += "M" + std::to_string(voice) + "|";
        for (int bar = 0; bar < 16; ++bar)
            s += bar == 15 && voice == 1 ? std::to_string(1 + version % 7) + " 2 3 4|" : "1 2 3 4|";
        s += "\n";
    }
    return s;
}

// Reads standard error until `text` has come after `from`; false after 5 s.
bool wait_for(int fd, std::string& err, std::size_t& from, const std::string& text) {
    const auto end = Clock::now() + std::chrono::seconds(5);
    for (;;) {
        const std::size_t at = err.find(text, from);
        if (at != std::string::npos) {
            from = at + text.size();
            return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) return false;
        err.append(buffer, static_cast<std::size_t>(n));
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::string melo = argc > 1 ? argv[1] : MELO_BINARY;
    const int saves = argc > 2 ? static_cast<int>(std::strtol(argv[2], nullptr, 10)) : 30;
    char pattern[] = "/tmp/melo-watch-bench-XXXXXX";
    const std::string dir = ::mkdtemp(pattern);
    const std::string path = dir + "/latency.ftm";
    std::ofstream(path) << score(0);

    int err[2];
    if (::pipe(err) != 0) return 1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(err[1], 2);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        ::unsetenv("ORKPLAY");
        ::execl(melo.c_str(), melo.c_str(), "play", path.c_str(), "--watch", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(err[1]);
    std::string out;
    std::size_t seen = 0;
    std::vector<double> ms;
    if (!wait_for(err[0], out, seen, "melo: watching")) {
        std::fprintf(stderr, "melo did not start watching:\n%s", out.c_str());
        return 1;
    }
    for (int i = 1; i <= saves; ++i) {
        const auto start = Clock::now();
        std::ofstream(path) << score(i);
        if (!wait_for(err[0], out, seen, "playing the new version")) {
            std::fprintf(stderr, "no new version after save %d:\n%s", i, out.c_str());
            break;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        ::usleep(100000);
    }
    ::kill(pid, SIGINT);
    ::waitpid(pid, nullptr, 0);
    std::filesystem::remove_all(dir);
    if (ms.empty()) return 1;
    std::sort(ms.begin(), ms.end());
    std::printf(
        "melo play --watch, save to new sound (%zu saves, 4 voices x 16 bars): median %.1f ms, max %.1f ms "
        "(target 100 ms)\n",
        ms.size(), ms[ms.size() / 2], ms.back());
    return 0;
}
