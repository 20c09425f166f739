#pragma once

namespace melodine {

struct Job;

void print_usage(Job& job);
// /P, /Mn; every other argument starting with '/' is ignored; the last file
// name wins.
void parse_arguments(Job& job, int argc, const char* const* argv);
// The whole run of the command line: banner, arguments, the compile.
// Returns the exit status.
int run_job(Job& job, int argc, const char* const* argv);

}  // namespace melodine
