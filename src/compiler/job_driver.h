// The stages of one compile in their order, from the score's name to the
// final line.
#pragma once

namespace melodine {

struct Job;

// Everything after the command line: the stages in their order, clean-up,
// final line. Returns the exit status (the error flag).
int compile_job(Job& job);

bool prepare_output(Job& job);
void release_music_block(Job& job);

}  // namespace melodine
