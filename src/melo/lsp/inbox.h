// Messages read on a thread of their own, so that the server can wait for
// the next message and for its debounce deadline at once, and sees a burst
// of changes as one.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "melo/lsp/transport.h"

namespace melo::lsp {

struct Incoming {
    ReadStatus status = ReadStatus::end;
    std::string body;  // for a message
    std::string why;   // for a malformed one
};

class Inbox {
public:
    using Clock = std::chrono::steady_clock;

    // Starts reading `fd` at once. The reading thread is left to the
    // process's end: it may sit in a read that only the end of the input
    // finishes.
    explicit Inbox(int fd);

    // The next message, waiting at most until `deadline`; none when the
    // deadline came first. After the input's end, an Incoming with the
    // status `end`, again and again.
    std::optional<Incoming> next(std::optional<Clock::time_point> deadline);
    bool empty();
    // Ends a wait in next() at once (from any thread), as a deadline would.
    void poke();

private:
    // Shared with the reading thread, which may outlive the inbox.
    struct State {
        std::mutex mutex;
        std::condition_variable arrived;
        std::deque<Incoming> queue;
        bool ended = false;
        bool poked = false;
    };
    static void read_all(int fd, const std::shared_ptr<State>& state);

    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace melo::lsp
