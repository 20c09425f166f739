/*
 * Plays one piece at a time on a background thread. play_music() loads the sequencer and starts
 * run(), which renders blocks and hands them to the sink until the music ends, a stop drops the
 * sound or a write fails. The sequencer, the stop flag and the status pointer are shared under
 * mutex_, but the sink is written without it, so stop_music() can get in while a write blocks. A
 * new play, a reset and a close each stop and join the running thread first.
 */
#include "player/driver.h"

#include "format/ork_format.h"

#include <vector>

namespace fm {

Driver::Driver(std::unique_ptr<AudioSink> sink)
    : sink_(std::move(sink)), realtime_(sink_->realtime()), status_(&own_status_) {}

Driver::~Driver() { close_output(); }

// The thread is joined before the sink is closed because run() writes to it. A second call, such
// as the destructor's after an explicit close, returns empty and leaves the sink alone.
std::string Driver::close_output(bool abandon) {
    join();
    if (closed_) return {};
    closed_ = true;
    if (abandon) sink_->abandon();
    sink_->close();
    return sink_->error();
}

void Driver::publish(uint8_t value) { status_->store(value); }

// Swaps only the pointer: the new byte keeps its value until the next publish().
std::atomic<uint8_t>* Driver::set_status_address(std::atomic<uint8_t>* status) {
    std::lock_guard lock(mutex_);
    std::atomic<uint8_t>* previous = status_;
    status_ = status ? status : &own_status_;
    return previous;
}

void Driver::restore_status_address(std::atomic<uint8_t>* saved) { set_status_address(saved); }

void Driver::set_instruments(const uint8_t* sets, std::size_t count) {
    std::lock_guard lock(mutex_);
    instruments_.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        std::copy(sets + 16 * i, sets + 16 * i + 16, instruments_[i].begin());
}

void Driver::set_instruments(const RegisterSet* sets, std::size_t count) {
    std::lock_guard lock(mutex_);
    instruments_.assign(sets, sets + count);
}

void Driver::set_driver_clock(uint32_t divisor) {
    std::lock_guard lock(mutex_);
    divisor_ = divisor;
}

void Driver::play_music(const uint8_t* music, std::size_t size) {
    join();
    // Cleared only after join(), because the old thread's last act is to notify done_.
    done_.clear();
    {
        std::lock_guard lock(mutex_);
        sequencer_.set_instruments(instruments_.data(), instruments_.size());
        sequencer_.set_clock(divisor_);
        sequencer_.start(music, size);
        stopped_ = false;
        error_.clear();
        frames_ = 0;
        // Published before the thread starts, so a caller polling straight after the return does
        // not see the last play's 0.
        publish(sequencer_.status());
    }
    thread_ = std::thread(&Driver::run, this);
}

void Driver::stop_music() {
    {
        std::lock_guard lock(mutex_);
        sequencer_.stop();
        stopped_ = true;
        publish(0);
    }
    // A device drops what it holds now, not when the background thread
    // next gets room in it: the fade starts at once.
    sink_->discard();
}

void Driver::reset_driver() {
    join();
    std::lock_guard lock(mutex_);
    sequencer_.reset();
    instruments_.clear();
    divisor_ = ork::kDefaultDivisor;
    publish(0);
}

// Lets the piece play to its end, whereas join() stops it first.
void Driver::wait_idle() {
    if (thread_.joinable()) thread_.join();
}

void Driver::join() {
    if (thread_.joinable()) {
        stop_music();
        thread_.join();
    }
}

double Driver::seconds_played() const {
    const uint64_t frames = frames_.load();
    const uint64_t queued = sink_->queued_frames();
    // run() adds to frames_ only after write() returns, so the sink may briefly hold more than was
    // counted; the test keeps the unsigned difference from wrapping.
    return frames > queued ? static_cast<double>(frames - queued) / Synth::kSampleRate : 0.0;
}

std::string Driver::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

void Driver::run() {
    std::vector<int16_t> block(2 * kBlockFrames);
    bool stop_seen = false;
    for (;;) {
        bool stopped;
        {
            std::lock_guard lock(mutex_);
            stopped = stopped_;
        }
        // A device drops what it still holds, with its own fade; a file
        // takes the sequencer's short fade instead.
        if (stopped && !stop_seen) {
            stop_seen = true;
            if (sink_->discard()) break;
        }
        std::size_t n;
        bool done;
        {
            std::lock_guard lock(mutex_);
            n = sequencer_.render(block.data(), kBlockFrames);
            done = sequencer_.state() == Sequencer::State::finished ||
                   sequencer_.state() == Sequencer::State::idle;
            const uint8_t status = sequencer_.status();
            // A 0 is held back here because samples may still be queued; it goes out after
            // drain(). stopped_ is read again so that a stop since the top of the loop is not
            // overwritten.
            if (!stopped_ && status != 0) publish(status);
        }
        if (n > 0) {
            if (!sink_->write(block.data(), n)) {
                std::lock_guard lock(mutex_);
                error_ = sink_->error();
                sequencer_.stop();
                stopped_ = true;
                publish(0);
                break;
            }
            frames_ += n;
        }
        if (done) break;
    }
    sink_->drain();
    {
        std::lock_guard lock(mutex_);
        // A failed write has already set its own reason, which is kept.
        if (error_.empty()) error_ = sequencer_.error();
        publish(0);
    }
    done_.notify();
}

}  // namespace fm
