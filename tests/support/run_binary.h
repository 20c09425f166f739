// Runs a built program in a directory and captures what it prints.
#pragma once

#include <algorithm>
#include <cstdio>
#include <sys/select.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace melodine::testing {

struct RunResult {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
};

inline std::string binary_path(const std::string& relative) {
    return std::string(MELODINE_BINARY_DIR) + "/" + relative;
}

using Environment = std::vector<std::pair<std::string, std::string>>;

// In a forked child: enters `directory`, sets the environment every test
// run starts from (no SOUND, no sound device), then `env` ("-NAME" with ""
// unsets NAME), and runs the program. Never returns.
[[noreturn]] inline void exec_in(const std::string& directory, const std::string& program,
                                 const std::vector<std::string>& args, const Environment& env) {
    if (::chdir(directory.c_str()) != 0) ::_exit(127);
    ::unsetenv("SOUND");
    ::setenv("ORKPLAY", "none", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    for (const auto& [k, v] : env) {
        if (v.empty() && k.front() == '-')
            ::unsetenv(k.c_str() + 1);
        else
            ::setenv(k.c_str(), v.c_str(), 1);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
}

// The exit status as a shell reports it: the code, or 128 + the signal.
inline int shell_status(int raw) { return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw); }

inline RunResult run_binary(const std::string& program, const std::vector<std::string>& args,
                            const std::string& directory, const Environment& env = {},
                            const std::string& stdin_file = "/dev/null") {
    int out_pipe[2], err_pipe[2];
    if (::pipe(out_pipe) != 0 || ::pipe(err_pipe) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out_pipe[1], 1);
        ::dup2(err_pipe[1], 2);
        ::close(out_pipe[0]);
        ::close(err_pipe[0]);
        if (FILE* in = std::fopen(stdin_file.c_str(), "r")) ::dup2(fileno(in), 0);
        exec_in(directory, program, args, env);
    }
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    RunResult result;
    // Drain both pipes; the outputs here are small enough for turns.
    char buffer[65536];
    bool out_open = true, err_open = true;
    while (out_open || err_open) {
        fd_set set;
        FD_ZERO(&set);
        if (out_open) FD_SET(out_pipe[0], &set);
        if (err_open) FD_SET(err_pipe[0], &set);
        ::select(std::max(out_pipe[0], err_pipe[0]) + 1, &set, nullptr, nullptr, nullptr);
        if (out_open && FD_ISSET(out_pipe[0], &set)) {
            const ssize_t n = ::read(out_pipe[0], buffer, sizeof buffer);
            if (n <= 0)
                out_open = false;
            else
                result.out.append(buffer, static_cast<std::size_t>(n));
        }
        if (err_open && FD_ISSET(err_pipe[0], &set)) {
            const ssize_t n = ::read(err_pipe[0], buffer, sizeof buffer);
            if (n <= 0)
                err_open = false;
            else
                result.err.append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.status = shell_status(status);
    return result;
}

inline RunResult run_melodine(const std::vector<std::string>& args, const std::string& directory,
                              const std::vector<std::pair<std::string, std::string>>& env = {}) {
    return run_binary(binary_path("src/melodine"), args, directory, env);
}

}  // namespace melodine::testing
