// Turns a music block into register writes on the synthesizer, at the
// driver clock, and renders the result. Not thread-safe: the driver owns
// it and serialises every call.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "modules/module_reader.h"

#include "format/ork_format.h"
#include "synth/synth.h"

namespace fm {

// The PC timer's input clock; the driver clock is this divided by a divisor.
constexpr uint32_t kTimerHz = ork::kTimerHz;
// The divisor for a tick rate, as the player computes it (96 gives 12428).
uint32_t divisor_for_tick_rate(uint32_t ticks_per_second);

// The frame (at Synth::kSampleRate) in which tick `tick` falls when the
// clock runs at kTimerHz / divisor ticks per second; the fraction is kept.
// Divisor 0 counts as 65536, as on the timer.
uint64_t tick_to_frame(uint64_t tick, uint32_t divisor);
double tick_to_seconds(uint64_t tick, uint32_t divisor);

// F-number and block that come closest to note `note` (69 = 440 Hz).
struct Pitch {
    uint16_t fnum = 0;
    uint8_t block = 0;
};
Pitch note_pitch(int note);

// Extra attenuation in the chip's 0.75 dB steps for a note-on velocity:
// 40 * log10(127 / velocity) dB, rounded.
int velocity_attenuation(int velocity);

// What a channel plays before any program change: a soft sine organ.
extern const RegisterSet kDefaultRegisterSet;
// The same for the rhythm sounds: a short, full-level knock, since the
// one-operator sounds take only the modulator half, which in the organ is
// kept quiet.
extern const RegisterSet kDefaultDrumSet;

class Sequencer {
public:
    enum class State {
        idle,       // nothing started
        playing,    // events are being played
        releasing,  // end of track (or damage) seen; notes are dying away
        fading,     // stopped, or the release ran too long: a short fade-out
        finished,   // silent; render() gives no more frames
    };

    // The sound of a note is given at most this long after the end of track.
    static constexpr int kReleaseLimitFrames = 2 * Synth::kSampleRate;
    // Fade-out after stop(), about 5 ms: short enough to be "at once",
    // long enough not to click.
    static constexpr int kFadeFrames = Synth::kSampleRate / 200;

    Sequencer();

    // Chip back to its start state; instruments dropped; clock 96 Hz.
    void reset();
    // Copies `count` register sets; program n selects set n. Programs
    // without a set play the default one.
    void set_instruments(const RegisterSet* sets, std::size_t count);
    void set_instruments(const uint8_t* sets, std::size_t count);
    void set_clock(uint32_t divisor);

    // Starts the music at frame 0. The block must stay valid until the
    // state is releasing, fading or finished.
    void start(const uint8_t* music, std::size_t size);
    // Stops at once: status 0, the block is not read again, the sound fades
    // out within kFadeFrames.
    void stop();

    // Renders up to `frames` stereo frames (interleaved, 2 per frame),
    // playing the events that fall in them. Returns the frames written;
    // fewer than asked only when the sound has ended.
    std::size_t render(int16_t* out, std::size_t frames);

    // An event applied at once, beside the music: a keyboard's note played
    // on the page, through the same voices and instruments as the music's.
    void apply_now(const Event& e) { apply(e); }

    State state() const { return state_; }
    // 0xFF while playing, a marker's value after a marker, 0 once ended.
    uint8_t status() const { return status_; }
    uint64_t frame() const { return frame_; }
    // Empty unless the music block was found damaged.
    const std::string& error() const { return error_; }

    // Observers for tests: every register write and pan change, with the
    // frame before which it happens.
    using WriteHook = std::function<void(uint64_t frame, uint8_t reg, uint8_t value)>;
    using PanHook = std::function<void(uint64_t frame, int chip_channel, bool left, bool right)>;
    void set_write_hook(WriteHook hook) { write_hook_ = std::move(hook); }
    void set_pan_hook(PanHook hook) { pan_hook_ = std::move(hook); }

private:
    struct Voice {
        bool keyed = false;
        uint8_t channel = 0xFF;  // last channel that used it
        uint8_t note = 0;
        uint8_t b0 = 0;      // shadow of register 0xB0+n
        uint64_t order = 0;  // when it was keyed on or off, for choosing
    };
    struct Channel {
        int program = -1;  // -1: the default set
        bool left = true, right = true;
    };
    struct Drum {
        bool keyed = false;
        uint8_t note = 0;
    };

    void write(uint8_t reg, uint8_t value);
    void pan(int chip_channel, bool left, bool right);
    void init_chip();
    const RegisterSet& register_set(int channel, const RegisterSet& fallback) const;
    void load_operator(int slot, const RegisterSet& set, int half, int attenuation);

    void apply(const Event& e);
    void note_on(int channel, int note, int velocity);
    void note_off(int channel, int note);
    void drum_on(int drum, int channel, int note, int velocity);
    void controller(int channel, int number, int value);
    void set_percussion(bool on);
    void key_off_voice(int v);
    void key_off_all();
    void begin_release();
    void begin_fade();
    void finish();
    int pool_size() const { return percussion_ ? 6 : 9; }

    Synth synth_;
    std::vector<RegisterSet> instruments_;
    uint32_t divisor_ = ork::kDefaultDivisor;

    EventReader reader_{nullptr, 0};
    Event pending_;
    bool have_pending_ = false;
    uint64_t pending_frame_ = 0;

    State state_ = State::idle;
    uint8_t status_ = 0;
    uint64_t frame_ = 0;
    uint64_t release_start_ = 0;
    uint64_t fade_start_ = 0;
    std::string error_;

    std::array<Voice, 9> voices_{};
    std::array<Channel, 16> channels_{};
    std::array<Drum, 5> drums_{};
    bool percussion_ = false;
    uint8_t bd_ = 0;  // shadow of register 0xBD
    uint64_t order_ = 0;

    WriteHook write_hook_;
    PanHook pan_hook_;
};

}  // namespace fm
