// Ctrl-C and a polite kill as a request to stop, for a program that must
// finish its output before it ends.
#pragma once

namespace platform {

// From now on SIGINT and SIGTERM only set the request.
void catch_stop_signals();
// The same for SIGHUP and SIGQUIT too.
void catch_stop_and_hang_up_signals();
bool stop_requested();
// The signal that made the request; 0 before one came.
int stop_signal();
// A descriptor that the request makes readable, for a wait beside others
// (a signal just before the wait still ends it); -1 before the signals are
// caught.
int stop_wait_fd();

}  // namespace platform
