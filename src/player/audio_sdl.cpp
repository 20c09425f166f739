// The audio device through SDL2 (PipeWire, PulseAudio, ALSA, ... as SDL
// finds them).
//
// The driver thread writes into a small ring that SDL's callback empties.
// While a stream is running the callback waits a little for late samples
// rather than inserting silence, so that an output that pulls faster than
// real time (SDL's disk driver) gets exactly the samples written.
#include "player/audio_sink.h"

#if MELODINE_HAVE_AUDIO

#include <SDL.h>

#if MELODINE_HAVE_ALSA
#include <alsa/asoundlib.h>
#endif

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/shared_library.h"

namespace fm {

namespace {

// SDL2's calls, loaded with the library the first time a device is opened;
// null when SDL2 cannot be had (then there is no device).
struct Sdl {
    decltype(&::SDL_SetHint) SetHint = nullptr;
    decltype(&::SDL_InitSubSystem) InitSubSystem = nullptr;
    decltype(&::SDL_QuitSubSystem) QuitSubSystem = nullptr;
    decltype(&::SDL_GetError) GetError = nullptr;
    decltype(&::SDL_OpenAudioDevice) OpenAudioDevice = nullptr;
    decltype(&::SDL_CloseAudioDevice) CloseAudioDevice = nullptr;
    decltype(&::SDL_PauseAudioDevice) PauseAudioDevice = nullptr;
};

const Sdl* sdl() {
    static const Sdl* const api = []() -> const Sdl* {
        static const SharedLibrary library("libSDL2-2.0.so.0");
        static Sdl calls;
        const bool ok = library.bind(calls.SetHint, "SDL_SetHint") &&
                        library.bind(calls.InitSubSystem, "SDL_InitSubSystem") &&
                        library.bind(calls.QuitSubSystem, "SDL_QuitSubSystem") &&
                        library.bind(calls.GetError, "SDL_GetError") &&
                        library.bind(calls.OpenAudioDevice, "SDL_OpenAudioDevice") &&
                        library.bind(calls.CloseAudioDevice, "SDL_CloseAudioDevice") &&
                        library.bind(calls.PauseAudioDevice, "SDL_PauseAudioDevice");
        return ok ? &calls : nullptr;
    }();
    return api;
}

#if MELODINE_HAVE_ALSA
// alsa-lib prints its own lines on standard error when there is no card.
void quiet_alsa(const char*, int, const char*, int, const char*, ...) {}

void silence_alsa() {
    static const SharedLibrary library("libasound.so.2");
    decltype(&::snd_lib_error_set_handler) set_handler = nullptr;
    if (library.bind(set_handler, "snd_lib_error_set_handler")) set_handler(quiet_alsa);
}
#endif

// The device takes 2048 frames (41 ms) a call, so the callback and the
// driver thread that refills the ring wake about 24 times a second. A stop
// drops the ring, so what is still heard after a key is at most the
// device's buffer and the fade: 41 + 5 ms.
constexpr std::size_t kRingFrames = 4096;  // about 82 ms at the chip's rate
constexpr int kDeviceFrames = 2048;
constexpr auto kLateSamples = std::chrono::milliseconds(250);
constexpr int kFadeFrames = 240;

class SdlSink final : public AudioSink {
public:
    ~SdlSink() override { SdlSink::close(); }

    bool open(int rate, int channels) override {
        sdl_ = sdl();
        if (sdl_ == nullptr) {
            error_ = "no audio: SDL2 is not installed";
            return false;
        }
        // SDL would otherwise take over SIGINT and SIGTERM.
        sdl_->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
#if MELODINE_HAVE_ALSA
        silence_alsa();
#endif
        if (sdl_->InitSubSystem(SDL_INIT_AUDIO) != 0) {
            error_ = std::string("no audio: ") + sdl_->GetError();
            return false;
        }
        initialised_ = true;
        SDL_AudioSpec want{}, have{};
        want.freq = rate;
        want.format = AUDIO_S16SYS;
        want.channels = static_cast<Uint8>(channels);
        want.samples = kDeviceFrames;
        want.callback = &SdlSink::callback;
        want.userdata = this;
        // No changes allowed: SDL converts to whatever the device wants.
        device_ = sdl_->OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (device_ == 0) {
            error_ = std::string("cannot open the audio device: ") + sdl_->GetError();
            sdl_->QuitSubSystem(SDL_INIT_AUDIO);
            initialised_ = false;
            return false;
        }
        rate_ = rate;
        channels_ = channels;
        ring_.assign(kRingFrames * static_cast<std::size_t>(channels), 0);
        // Waiting for the first samples from the start, so that nothing
        // but the music reaches an output that pulls without pause.
        streaming_ = true;
        sdl_->PauseAudioDevice(device_, 0);
        return true;
    }

    bool write(const int16_t* samples, std::size_t frames) override {
        std::size_t left = frames * static_cast<std::size_t>(channels_);
        std::unique_lock lock(mutex_);
        streaming_ = true;
        while (left > 0) {
            if (!changed_.wait_for(lock, std::chrono::seconds(2), [&] { return count_ < ring_.size(); })) {
                error_ = "the audio device stopped taking samples";
                return false;
            }
            const std::size_t tail = (head_ + count_) % ring_.size();
            const std::size_t n = std::min({left, ring_.size() - count_, ring_.size() - tail});
            std::copy(samples, samples + n, ring_.begin() + static_cast<std::ptrdiff_t>(tail));
            samples += n;
            left -= n;
            count_ += n;
            unheard_ = true;
            changed_.notify_all();
        }
        return true;
    }

    void drain() override {
        std::unique_lock lock(mutex_);
        streaming_ = false;
        changed_.notify_all();
        changed_.wait_for(lock, std::chrono::seconds(2), [&] { return count_ == 0; });
        const bool pending = unheard_;
        unheard_ = false;
        lock.unlock();
        // What the callback took last is still in the device's buffer
        // (once: a second drain with nothing written since has no wait).
        if (pending) sleep_frames(kDeviceFrames);
    }

    bool discard() override {
        std::lock_guard lock(mutex_);
        // Keep a few milliseconds, faded to nothing, and drop the rest.
        const auto ch = static_cast<std::size_t>(channels_);
        const std::size_t keep = std::min<std::size_t>(count_ / ch, kFadeFrames);
        for (std::size_t f = 0; f < keep; ++f)
            for (std::size_t c = 0; c < ch; ++c) {
                int16_t& s = ring_[(head_ + f * ch + c) % ring_.size()];
                s = static_cast<int16_t>(s * static_cast<int>(keep - f) / static_cast<int>(keep));
            }
        count_ = keep * ch;
        streaming_ = false;
        // The fade is heard while close() lets silence follow: a drain
        // after a stop need not wait for it.
        unheard_ = false;
        changed_.notify_all();
        return true;
    }

    void close() override {
        if (device_ != 0) {
            drain();
            // Through PulseAudio or PipeWire the last buffers are lost when
            // the device closes right after them: let silence follow.
            sleep_frames(3 * kDeviceFrames / 2);
            sdl_->CloseAudioDevice(device_);
            device_ = 0;
        }
        if (initialised_) {
            sdl_->QuitSubSystem(SDL_INIT_AUDIO);
            initialised_ = false;
        }
    }

    bool realtime() const override { return true; }

    uint64_t queued_frames() const override {
        std::lock_guard lock(mutex_);
        return channels_ ? count_ / static_cast<std::size_t>(channels_) : 0;
    }

    std::string error() const override {
        std::lock_guard lock(mutex_);
        return error_;
    }

private:
    static void callback(void* user, Uint8* stream, int len) {
        static_cast<SdlSink*>(user)->fill(reinterpret_cast<int16_t*>(stream),
                                          static_cast<std::size_t>(len) / sizeof(int16_t));
    }

    void fill(int16_t* out, std::size_t want) {
        std::unique_lock lock(mutex_);
        const auto deadline = std::chrono::steady_clock::now() + kLateSamples;
        while (want > 0) {
            if (count_ == 0) {
                if (!streaming_ ||
                    !changed_.wait_until(lock, deadline, [&] { return count_ > 0 || !streaming_; }) ||
                    count_ == 0)
                    break;
            }
            const std::size_t n = std::min({want, count_, ring_.size() - head_});
            std::copy(ring_.begin() + static_cast<std::ptrdiff_t>(head_),
                      ring_.begin() + static_cast<std::ptrdiff_t>(head_ + n), out);
            out += n;
            want -= n;
            head_ = (head_ + n) % ring_.size();
            count_ -= n;
            changed_.notify_all();
        }
        std::fill(out, out + want, int16_t{0});
    }

    void sleep_frames(int frames) const {
        std::this_thread::sleep_for(
            std::chrono::microseconds(static_cast<int64_t>(frames) * 1000000 / std::max(rate_, 1)));
    }

    const Sdl* sdl_ = nullptr;
    SDL_AudioDeviceID device_ = 0;
    bool initialised_ = false;
    int rate_ = 0, channels_ = 2;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<int16_t> ring_;
    std::size_t head_ = 0, count_ = 0;  // in samples
    bool streaming_ = false;
    bool unheard_ = false;  // written since the last drain
    std::string error_;
};

}  // namespace

std::unique_ptr<AudioSink> make_device_sink() { return std::make_unique<SdlSink>(); }

}  // namespace fm

#else  // built without audio

namespace fm {
namespace {
class NoDevice : public AudioSink {
public:
    bool open(int, int) override { return false; }
    bool write(const int16_t*, std::size_t) override { return false; }
    void close() override {}
    std::string error() const override { return "built without audio output"; }
};
}  // namespace
std::unique_ptr<AudioSink> make_device_sink() { return std::make_unique<NoDevice>(); }
}  // namespace fm

#endif
