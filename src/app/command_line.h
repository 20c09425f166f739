// The command line of melodine: its arguments and the run around the compile.
#pragma once

#include <cstdio>
#include <string>

namespace melodine {

struct CompileSession;

struct CommandLine {
    std::string score_name;  // the last argument not starting with '/'
    int message_level = 1;   // /Mn, as a 16-bit number
    bool play = false;       // /P
};

void print_usage(FILE* out);
// /P, /Mn; every other argument starting with '/' is ignored; the last file
// name wins.
CommandLine parse_arguments(int argc, const char* const* argv);
// The whole run of the command line: banner and usage without arguments,
// otherwise the compile. Returns the exit status.
int run_command_line(CompileSession& session, int argc, const char* const* argv);

}  // namespace melodine
