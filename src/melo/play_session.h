// One run of `melo play`: the compiled score on the driver, the status
// line, the keyboard, and with --watch the edits followed as they are
// saved.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "melo/audio_output.h"
#include "melo/performance.h"
#include "melo/score_compile.h"
#include "compiler/score_time.h"

namespace melo {

struct PlayOptions {
    int from_bar = 1;
    bool watch = false;
    std::string output;  // -o; empty for the ORKPLAY rule
};

class PlaySession {
public:
    PlaySession(CompiledScore score, PlayOptions options);
    // Plays until the music ends (with --watch: until a key or a signal);
    // returns the exit status.
    int run();

private:
    bool start_from_bar(int bar, std::string& error);
    void follow_save();
    int current_bar() const;
    std::string status_text() const;

    CompiledScore score_;
    PlayOptions options_;
    std::unique_ptr<melodine::ScoreClock> clock_;
    AudioOutput output_;
    std::unique_ptr<Performance> playing_;
    std::atomic<uint8_t> status_{0};
    std::size_t restarts_ = 0;  // new versions started
};

}  // namespace melo
