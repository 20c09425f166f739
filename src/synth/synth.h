// Software model of a two-operator FM chip (9 channels, 18 operators,
// rhythm mode). It knows registers and samples, nothing of notes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace fm {

class Synth {
public:
    static constexpr int kSampleRate = 49716;  // the chip's own output rate
    static constexpr int kChannels = 9;

    Synth();
    ~Synth();
    Synth(const Synth&) = delete;
    Synth& operator=(const Synth&) = delete;

    // Back to the power-on state: every register 0, silence.
    void reset();
    // One register write, as on the chip's bus (address 0x00-0xFF).
    void write(uint8_t reg, uint8_t value);
    // The write that lands after the next sample, told before that sample.
    // The chip's hi-hat and tom-tom sound a sample ahead of the other
    // voices, so a key-on takes them into the mix a sample early. A player
    // that knows its next write says so here (and still makes the write);
    // without, they join the mix a sample late, missing at most the -2 of
    // an inverted half at full attenuation.
    void write_ahead(uint8_t reg, uint8_t value);

    // Mono output at kSampleRate; one chip channel at total level 0 peaks at
    // about +-4085. Samples come in the chip's own output format (10-bit
    // mantissa, 3-bit exponent): above 511 the low bits drop, as on the chip.
    void render_mono(int16_t* out, std::size_t samples);
    // Stereo output (interleaved left, right) at kSampleRate. Each chip
    // channel sounds on the sides set by set_pan (both by default); in rhythm
    // mode channel 6 carries the bass drum, 7 hi-hat and snare, 8 tom-tom and
    // cymbal.
    void render_stereo(int16_t* out, std::size_t frames);
    void set_pan(int channel, bool left, bool right);

    // True while any operator's envelope is not fully attenuated.
    bool sounding() const;

private:
    // Registers, derived values and running state (synth_state.h).
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace fm
