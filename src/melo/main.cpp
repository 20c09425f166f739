// melo: the composer's score tool. Each word after `melo` names a command;
// the command takes the rest of the line.
#include <cstdio>
#include <string>
#include <string_view>

#include "melo/command.h"
#include "platform/standard_output.h"

namespace {

constexpr const char* kVersion = "melo 1.0";

void print_usage(std::FILE* to) {
    std::fputs("usage: melo COMMAND [ARGUMENTS...]\n       melo --help | --version\n\ncommands:\n", to);
    // The names and summaries are printed with explicit lengths because a string_view need not end
    // in a zero byte. Names are padded to 8 columns.
    for (const melo::Command& c : melo::commands())
        std::fprintf(to, "  %-8.*s %.*s\n", static_cast<int>(c.name.size()), c.name.data(),
                     static_cast<int>(c.summary.size()), c.summary.data());
    std::fputs("\n`melo COMMAND --help` tells more of each.\n", to);
}

}  // namespace

namespace {

int run(int argc, char** argv) {
    if (argc < 2) {
        print_usage(stderr);
        return melo::kExitUsage;
    }
    const std::string_view first = argv[1];
    if (first == "--help" || first == "-h" || first == "help") {
        print_usage(stdout);
        return melo::kExitOk;
    }
    if (first == "--version" || first == "version") {
        std::printf("%s\n", kVersion);
        return melo::kExitOk;
    }
    for (const melo::Command& c : melo::commands())
        if (c.name == first) return c.run(melo::Arguments(argv + 2, argv + argc));
    std::fprintf(stderr, "melo: unknown command '%s'\n", argv[1]);
    print_usage(stderr);
    return melo::kExitUsage;
}

}  // namespace

// What a command printed and could not be written is a failure of the run.
int main(int argc, char** argv) {
    melodine::hold_standard_streams();
    const int status = run(argc, argv);
    if (!melodine::finish_standard_output("melo")) return melo::kExitFailure;
    return status;
}
