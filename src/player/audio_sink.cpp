// The sinks that need no library: memory and null.
#include "player/audio_sink.h"

#include <chrono>
#include <thread>

namespace fm {

bool MemorySink::open(int rate, int channels) {
    std::lock_guard lock(mutex_);
    rate_ = rate;
    channels_ = channels;
    open_ = true;
    return true;
}

// The limit is checked before the block goes in, not after, so a call can carry the total past it:
// with a limit of 100 frames and 90 held, a block of 256 is taken whole and the next call waits at
// 346. open() with a nonzero channel count must come first, since the count divides here.
bool MemorySink::write(const int16_t* samples, std::size_t frames) {
    std::unique_lock lock(mutex_);
    const auto per_frame = static_cast<std::size_t>(channels_);
    changed_.wait(lock, [&] { return samples_.size() / per_frame < limit_; });
    samples_.insert(samples_.end(), samples, samples + frames * per_frame);
    changed_.notify_all();
    return true;
}

// The samples stay, so a test can still read them after the sink is closed.
void MemorySink::close() {
    std::lock_guard lock(mutex_);
    open_ = false;
    closed_ = true;
}

void MemorySink::set_limit(std::size_t frames) {
    std::lock_guard lock(mutex_);
    limit_ = frames;
    // Wakes a held write(), which a higher limit may now let through.
    changed_.notify_all();
}

bool MemorySink::wait_for(std::size_t frames, double seconds) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::duration<double>(seconds), [&] {
        return channels_ > 0 && samples_.size() / static_cast<std::size_t>(channels_) >= frames;
    });
}

int MemorySink::rate() const {
    std::lock_guard lock(mutex_);
    return rate_;
}

int MemorySink::channels() const {
    std::lock_guard lock(mutex_);
    return channels_;
}

bool MemorySink::is_open() const {
    std::lock_guard lock(mutex_);
    return open_;
}

bool MemorySink::was_closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

std::size_t MemorySink::frames() const {
    std::lock_guard lock(mutex_);
    return channels_ ? samples_.size() / static_cast<std::size_t>(channels_) : 0;
}

std::vector<int16_t> MemorySink::samples() const {
    std::lock_guard lock(mutex_);
    return samples_;
}

namespace {
int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

bool NullSink::open(int rate, int) {
    rate_ = rate;
    written_ = 0;
    start_ns_ = now_ns();
    return true;
}

bool NullSink::write(const int16_t*, std::size_t frames) {
    written_ += frames;
    if (realtime_ && rate_ > 0) {
        // Due times are reckoned from the start of the count, not from the last block, so
        // oversleeping in one call is made up in the next. At 48000 Hz, 4800 frames are due 100 ms
        // after start_ns_.
        const int64_t due = start_ns_ + static_cast<int64_t>(written_ * 1000000000ull / rate_);
        const int64_t wait = due - now_ns();
        if (wait > 0) {
            std::this_thread::sleep_for(std::chrono::nanoseconds(wait));
        } else if (wait < -100000000) {
            // Idle for a while (between pieces): pace from now on.
            start_ns_ = now_ns();
            // Both must restart together, or the old frame count would push the next due time far
            // ahead.
            written_ = 0;
        }
    }
    return true;
}

}  // namespace fm
