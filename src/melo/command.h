// The subcommands of melo: each one is a function of its own arguments (the
// words after the command's name) that returns the exit status.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace melo {

using Arguments = std::vector<std::string>;

struct Command {
    std::string_view name;
    std::string_view summary;  // one line for `melo --help`
    int (*run)(const Arguments& args);
};

// Every command, in the order `melo --help` lists them.
std::span<const Command> commands();

// Exit statuses shared by every command.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

}  // namespace melo
