// Where the driver's samples go: the audio device, a sound file, memory.
// Samples are 16-bit, interleaved by channel; a frame is one sample per
// channel.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace fm {

class AudioSink {
public:
    virtual ~AudioSink() = default;

    virtual bool open(int rate, int channels) = 0;
    // Takes `frames` frames. A device blocks here to keep real-time pace.
    // False on a failure that ends the output (error() says which).
    virtual bool write(const int16_t* samples, std::size_t frames) = 0;
    // The stream has ended: returns when what was written has been heard.
    virtual void drain() {}
    // Drops what was written but not yet heard, fading it out quickly.
    // False when the sink has nothing queued to drop (files, memory).
    virtual bool discard() { return false; }
    virtual void close() = 0;
    // What was written is not wanted: a file is removed when closed.
    virtual void abandon() {}

    // True when write() keeps the pace of a real device.
    virtual bool realtime() const { return false; }
    // Frames written but not yet heard.
    virtual uint64_t queued_frames() const { return 0; }
    virtual std::string error() const { return {}; }
};

// Keeps everything in memory, for tests. Thread-safe. With a limit set,
// write() waits while the limit is reached, so that a test can hold the
// driver at a known point.
class MemorySink : public AudioSink {
public:
    bool open(int rate, int channels) override;
    bool write(const int16_t* samples, std::size_t frames) override;
    void close() override;

    void set_limit(std::size_t frames);  // SIZE_MAX: no limit
    // Waits until at least `frames` frames are held; false after `seconds`.
    bool wait_for(std::size_t frames, double seconds) const;

    int rate() const;
    int channels() const;
    bool is_open() const;
    bool was_closed() const;
    std::size_t frames() const;
    std::vector<int16_t> samples() const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<int16_t> samples_;
    std::size_t limit_ = SIZE_MAX;
    int rate_ = 0, channels_ = 0;
    bool open_ = false, closed_ = false;
};

// Discards everything; with `realtime` it takes as long as a device would
// (for measuring the driver's load).
class NullSink : public AudioSink {
public:
    explicit NullSink(bool realtime) : realtime_(realtime) {}
    bool open(int rate, int channels) override;
    bool write(const int16_t* samples, std::size_t frames) override;
    void close() override {}
    bool realtime() const override { return realtime_; }

private:
    bool realtime_;
    int rate_ = 0;
    uint64_t written_ = 0;
    int64_t start_ns_ = 0;
};

// The default audio device through SDL2. The chip's rate is asked for and
// SDL converts it to the device's.
std::unique_ptr<AudioSink> make_device_sink();

// A WAV or FLAC file (by the name's extension, any case), 16-bit, with
// libsndfile's clipping on. Written as fast as it comes, beside its target
// under a temporary name, and put in place by close() unless a write
// failed or abandon() was called; error() then says why. A WAV holds at
// most 4 GiB of samples (a longer one fails there) unless `large`: then it
// is RF64, or a WAV again if it stays below.
std::unique_ptr<AudioSink> make_file_sink(const std::string& path, bool large = false);
// True when libsndfile has clipping turned on for the open file.
bool file_sink_clipping(const AudioSink& sink);

}  // namespace fm
