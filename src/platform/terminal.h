// Raw terminal mode and the process's last words on a fatal signal. Signal
// handlers can reach only process-wide state, so this one module keeps it:
// the saved terminal mode and the temporary files to remove.
#pragma once

#include <csignal>

namespace melodine {

// Puts the terminal on fd into non-canonical mode without echo, ISIG kept.
// Does nothing (returns false) when fd is not a terminal or the process is
// not in the terminal's foreground group. Restored at exit and on signals.
bool enter_raw_mode(int fd);
void leave_raw_mode();

// Installs the handlers for SIGINT, SIGTERM, SIGHUP, SIGQUIT (restore the
// terminal, remove registered files, then die by the same signal) and the
// suspend handlers below.
void install_signal_handlers();
// SIGTSTP and SIGCONT alone: the terminal as it was before stopping, raw
// again after resuming.
void install_suspend_handlers();

// A file to remove if a fatal signal arrives; slot numbers stay valid until
// forget_on_signal. At most a few files at a time.
int remove_on_signal(const char* path);
void forget_on_signal(int slot);

// Holds the fatal signals back while it lives (or until release), so that
// creating a file and registering it with remove_on_signal are one step.
class FatalSignalHold {
public:
    FatalSignalHold();
    ~FatalSignalHold() { release(); }
    FatalSignalHold(const FatalSignalHold&) = delete;
    FatalSignalHold& operator=(const FatalSignalHold&) = delete;
    void release();

private:
    sigset_t previous_{};
    bool held_ = false;
};

// A hook run first by the fatal-signal handler (for example to silence
// audio). It must be async-signal-safe.
void set_signal_hook(void (*hook)());

}  // namespace melodine
