/*
 * Spawns the child with the caller's environment and blocks until it ends, then decodes the wait
 * status: a child that exits with 3 gives 3.
 */
#include <cerrno>
#include <cstring>
#include <spawn.h>
#include <unistd.h>
#include <sys/wait.h>

#include "platform/run_program.h"

namespace platform {

int run_program(const std::string& program, const std::vector<std::string>& args, std::string& error) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp returns its error number instead of setting errno, hence strerror(rc) below.
    const int rc = ::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (rc != 0) {
        error = program + ": " + std::strerror(rc);
        return -1;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            error = program + ": " + std::strerror(errno);
            return -1;
        }
    }
    if (WIFEXITED(status)) {
        // A failed start can also show as 127, so error is set, yet the value returned stays 127,
        // not -1.
        if (WEXITSTATUS(status) == 127) error = program + ": not found";
        return WEXITSTATUS(status);
    }
    error = program + ": ended by signal " + std::to_string(WTERMSIG(status));
    return -1;
}

}  // namespace platform
