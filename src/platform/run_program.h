// Runs another program and waits for it.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Runs `program` (looked up on PATH) with `args`, its standard output and
// error passed through; returns its exit status, or -1 with `error` set
// when it cannot be started or dies by a signal.
int run_program(const std::string& program, const std::vector<std::string>& args, std::string& error);

}  // namespace platform
