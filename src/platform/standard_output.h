// Standard output of the module tools: a failed write (a full disk,
// /dev/full, a closed stream) is a failure of the run, not silence.
#pragma once

namespace melodine {

// Call first: a closed standard stream is held by /dev/null opened for
// reading, so that writes to it still fail and no file the tool opens
// later takes its number.
void hold_standard_streams();

// Flushes standard output. False after one line on standard error,
// "PROGRAM: standard output: cannot write: reason", when anything written
// to it was lost.
bool finish_standard_output(const char* program);

}  // namespace melodine
