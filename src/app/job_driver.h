#pragma once

namespace melodine {

struct Job;

// The whole run: banner, command line, the stages in their order, clean-up,
// final line. Returns the exit status (the error flag).
int run_job(Job& job, int argc, const char* const* argv);

bool prepare_output(Job& job);
void release_music_block(Job& job);

}  // namespace melodine
