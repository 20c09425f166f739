/*
 * Reads the arguments of `melo lsp` into the server's options, adds the environment and the
 * working folder, and hands standard input and output to a server whose run() gives the exit code.
 * Help and bad arguments return before the server is built.
 */
#include "melo/lsp/lsp_command.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "melo/lsp/server.h"
#include "platform/console.h"
#include "platform/host_paths.h"

namespace melo {

namespace {

constexpr const char* kUsage =
    "usage: melo lsp [--stdio] [--debounce=MS]\n"
    "\n"
    "Serves the Language Server Protocol for .ftm scores on standard input and\n"
    "output: diagnostics from the compiler and melo check as you type, hovers that\n"
    "say what a note, a switch or a dot command is, the outline, highlighting and\n"
    "completion in switches. An editor starts it; see the README for each editor.\n"
    "A score above 16 MB is compiled for its diagnostics alone (no hints, no hovers\n"
    "on notes), and highlighted only for the lines shown (a range request).\n"
    "\n"
    "  --stdio          the transport (the only one, and the default)\n"
    "  --debounce=MS    quiet time after a change before compiling (default 5)\n";

std::string working_folder() {
    // "/" keeps the folder absolute, as relative instrument paths are joined to it.
    std::string folder = melodine::current_directory();
    return folder == "." ? "/" : folder;  // "." when it cannot be told
}

}  // namespace

int run_lsp(const Arguments& args) {
    lsp::ServerOptions options;
    for (const std::string& arg : args) {
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return kExitOk;
        }
        if (arg == "--stdio") continue;
        if (arg.rfind("--debounce=", 0) == 0) {
            char* end = nullptr;
            const long ms = std::strtol(arg.c_str() + 11, &end, 10);
            // 11 is the length of "--debounce=". "25x" stops strtol at the x, short of the end; an
            // empty value does reach the end, hence the size test. A number too large for long
            // comes back as LONG_MAX and fails the upper bound.
            if (end != arg.c_str() + arg.size() || arg.size() == 11 || ms < 0 || ms > 5000) {
                std::fprintf(stderr, "melo lsp: --debounce takes milliseconds, 0 to 5000\n%s", kUsage);
                return kExitUsage;
            }
            options.debounce = std::chrono::milliseconds(ms);
            continue;
        }
        std::fprintf(stderr, "melo lsp: unknown argument '%s'\n%s", arg.c_str(), kUsage);
        return kExitUsage;
    }
    // A client that goes away is noticed by the failed write, not by a signal.
    melodine::ignore_broken_pipe();
    // An unset SOUND leaves the option as it was; one set to nothing is still passed on.
    if (const char* sound = std::getenv("SOUND")) options.sound = sound;
    options.working_folder = working_folder();
    lsp::Server server(melodine::kStandardInput, melodine::kStandardOutput, std::move(options));
    return server.run();
}

}  // namespace melo
