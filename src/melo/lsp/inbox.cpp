#include "melo/lsp/inbox.h"

namespace melo::lsp {

namespace {

// Messages waiting beyond this stop the reading until the server catches
// up, so a client that floods the pipe cannot fill the memory.
constexpr std::size_t kMaxWaiting = 1024;

}  // namespace

Inbox::Inbox(int fd) {
    // The thread holds its own share of the state, so it never touches the Inbox object itself.
    std::thread([fd, state = state_] { read_all(fd, state); }).detach();
}

void Inbox::read_all(int fd, const std::shared_ptr<State>& state) {
    MessageReader reader(fd);
    for (;;) {
        Incoming in;
        // Reading happens outside the lock, so next() and empty() are not held up by slow input.
        in.status = reader.read(in.body, in.why);
        std::unique_lock lock(state->mutex);
        state->arrived.wait(lock, [&] { return state->queue.size() < kMaxWaiting; });
        if (in.status == ReadStatus::end) {
            state->ended = true;
            state->arrived.notify_all();
            return;
        }
        state->queue.push_back(std::move(in));
        state->arrived.notify_all();
    }
}

std::optional<Incoming> Inbox::next(std::optional<Clock::time_point> deadline) {
    State& s = *state_;
    std::unique_lock lock(s.mutex);
    const auto ready = [&] { return !s.queue.empty() || s.ended || s.poked; };
    if (deadline) {
        if (!s.arrived.wait_until(lock, *deadline, ready)) return std::nullopt;
    } else {
        s.arrived.wait(lock, ready);
    }
    // A poke waits while messages are taken, until a wait ends for it.
    if (s.queue.empty() && !s.ended) {
        s.poked = false;
        return std::nullopt;
    }
    if (s.queue.empty()) return Incoming{};
    Incoming in = std::move(s.queue.front());
    s.queue.pop_front();
    s.arrived.notify_all();
    return in;
}

void Inbox::poke() {
    std::lock_guard lock(state_->mutex);
    state_->poked = true;
    state_->arrived.notify_all();
}

bool Inbox::empty() {
    std::lock_guard lock(state_->mutex);
    return state_->queue.empty();
}

}  // namespace melo::lsp
