// The software FM music driver: what the resident ORKPLAY offered, on a
// background thread feeding an audio sink.
//
// Use, as the player does:
//     std::atomic<uint8_t> status{0};
//     auto* previous = driver.set_status_address(&status);
//     driver.reset_driver();
//     driver.set_instruments(sets, count);          // when count > 0
//     driver.set_driver_clock(kTimerHz / ticks_per_second);
//     driver.play_music(music, size);               // returns at once
//     while (status.load() != 0) { ...key? driver.stop_music(); ... }
//     driver.set_status_address(previous);
//     driver.restore_status_address(saved_at_detection);
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "player/audio_sink.h"

#include "format/ork_format.h"
#include "modules/module_reader.h"
#include "platform/wake_pipe.h"
#include "player/sequencer.h"

namespace fm {

class Driver {
public:
    // Frames rendered per step of the background thread (about 5 ms).
    static constexpr std::size_t kBlockFrames = 256;

    // `sink` must be open at Synth::kSampleRate with 2 channels. The driver
    // closes it when destroyed.
    explicit Driver(std::unique_ptr<AudioSink> sink);
    ~Driver();
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    // The byte the driver writes: non-zero (0xFF, or a marker's value)
    // while music plays, 0 once it has ended and died away or has been
    // stopped. Returns the address held before (the driver's own byte at
    // first, never null). Null gives back the driver's own byte.
    std::atomic<uint8_t>* set_status_address(std::atomic<uint8_t>* status);
    void restore_status_address(std::atomic<uint8_t>* saved);

    // `count` register sets of 16 bytes, copied; they serve the next play.
    void set_instruments(const uint8_t* sets, std::size_t count);
    void set_instruments(const RegisterSet* sets, std::size_t count);
    // The music advances kTimerHz / divisor ticks per second (0: 65536).
    void set_driver_clock(uint32_t divisor);

    // Starts the music and returns at once; the status byte is 0xFF by
    // then. The block is only read, never past `size`, and must stay
    // valid until the status byte is 0.
    void play_music(const uint8_t* music, std::size_t size);
    // The sound stops within a few milliseconds and the status byte is 0
    // when this returns; the block is not read any more.
    void stop_music();
    // Stops, silences the chip, forgets instruments; clock back to 96 Hz.
    void reset_driver();

    // Blocks until the background thread is done with the last play.
    void wait_idle();
    // Readable once the background thread is done with the last play, for
    // poll() beside other descriptors (a keyboard); play_music empties it.
    int done_fd() const { return done_.read_fd(); }

    // Frames handed to the sink since play_music, and the seconds of them
    // heard so far (less what the device still holds).
    uint64_t samples_played() const { return frames_.load(); }
    double seconds_played() const;
    // True when the output is an audio device (real-time pace).
    bool realtime() const { return realtime_; }
    // Why the last play ended early: a damaged block or a failed output.
    std::string error() const;
    // Ends the last play and closes the output (a file is complete only
    // now); what went wrong in the closing, or empty. `abandon` drops what
    // was written where the output can (a file is removed).
    std::string close_output(bool abandon = false);

private:
    void run();
    void publish(uint8_t value);  // with mutex_ held
    void join();

    std::unique_ptr<AudioSink> sink_;
    bool realtime_;
    std::atomic<uint8_t> own_status_{0};

    mutable std::mutex mutex_;  // guards everything below and the sequencer
    Sequencer sequencer_;
    std::vector<RegisterSet> instruments_;
    uint32_t divisor_ = ork::kDefaultDivisor;
    std::atomic<uint8_t>* status_;
    bool stopped_ = false;
    std::string error_;

    std::atomic<uint64_t> frames_{0};
    std::thread thread_;
    bool closed_ = false;
    melodine::WakePipe done_;
};

}  // namespace fm
