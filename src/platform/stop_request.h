// Ctrl-C and a polite kill as a request to stop, for a program that must
// finish its output before it ends.
#pragma once

namespace platform {

// From now on SIGINT and SIGTERM only set the request.
void catch_stop_signals();
bool stop_requested();

}  // namespace platform
