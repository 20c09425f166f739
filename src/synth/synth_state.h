// The synthesizer's inner state: registers as written plus the values
// derived from them, kept so the per-sample loop only adds and looks up.
#pragma once

#include <array>
#include <cstdint>

#include "synth/synth.h"

namespace fm::detail {

enum class Stage : uint8_t { attack, decay, sustain, release };

inline constexpr int kOperators = 18;
inline constexpr int kPhaseBits = 19;  // of which the top 10 pick the waveform position
inline constexpr uint16_t kEnvelopeOff = 0x1FF;

// Where the chip's timers stand at power-on relative to its first bus
// write, as measured on the gate-level reference renders. Any phase would
// do; these make renders line up with the chip's sample for sample.
inline constexpr uint64_t kPowerOnClock = 100;
inline constexpr uint8_t kPowerOnTremoloPos = 2;
// The tremolo moves on when (clock + this) % 64 == 0, the vibrato when
// (clock + this) % 1024 == 0.
inline constexpr uint64_t kTremoloStepPhase = 34;
inline constexpr uint64_t kVibratoStepPhase = 99;
// The noise generator starts from 1 and steps once per operator slot, 18
// times a sample; this many samples have passed by the first bus write.
inline constexpr int kPowerOnNoiseSamples = 199;

// Key sources OR-ed per operator: the channel's key-on bit and the rhythm
// key-on bits of register 0xBD.
inline constexpr uint8_t kChannelKey = 1;
inline constexpr uint8_t kRhythmKey = 2;

struct Operator {
    // Read every sample, kept together.
    uint32_t phase = 0;
    uint32_t phase_step = 0;              // added to `phase` every sample
    const uint16_t* wave = nullptr;       // one cycle of the selected waveform
    uint16_t attenuation = kEnvelopeOff;  // env + TL + KSL, capped
    uint16_t tremolo_mask = 0;            // all ones when AM is set
    int16_t out = 0, prev_out = 0;        // last two outputs
    int16_t sound = 0;                    // the last output as mixed, added (0 while idle)
    uint8_t stage_rate = 0;               // rate[stage]
    // The envelope needs a look this sample although its rate does not
    // step: level, stage or registers changed, or a key event is pending.
    bool eg_check = false;
    // Set by a key-on: the chip's operator still sounds the running phase
    // and old envelope for that sample, and the phase restarts behind it.
    bool restart = false;

    // Running, touched when the envelope steps.
    uint16_t env = kEnvelopeOff;
    Stage stage = Stage::release;
    // At the envelope's end outside the attack: the chip leaves it out of
    // the mix until the next key-on (no -1 of inverted halves). It runs on
    // all the same: the key-on sample sounds its phase, and a modulator's
    // -1s still reach its carrier while that sounds.
    bool idle = true;
    // Set by a key-off: the envelope takes one more step in its old stage.
    bool release_next = false;
    uint8_t key = 0;

    // Derived, refreshed on register writes.
    uint16_t base_attenuation = 0;  // TL + KSL in envelope units (0.1875 dB)
    std::array<uint8_t, 4> rate{};  // effective rate (0..63) per Stage
    uint8_t sustain_env = 0;        // compared with env >> 4

    // Registers as written (0x20, 0x40, 0x60, 0x80, 0xE0 rows).
    uint8_t reg20 = 0, reg40 = 0, reg60 = 0, reg80 = 0, regE0 = 0;

    void refresh_attenuation() {
        const unsigned a = env + base_attenuation;
        attenuation = static_cast<uint16_t>(a < kEnvelopeOff ? a : kEnvelopeOff);
    }
    void refresh_stage_rate() { stage_rate = rate[static_cast<int>(stage)]; }
};

struct Channel {
    uint16_t fnum = 0;
    uint8_t block = 0;
    uint8_t regC0 = 0;
    bool left = true, right = true;
};

// Operator numbers of a channel's modulator and carrier, and the reverse.
inline constexpr std::array<uint8_t, 9> kModulatorOf = {0, 1, 2, 6, 7, 8, 12, 13, 14};
inline constexpr std::array<uint8_t, 9> kCarrierOf = {3, 4, 5, 9, 10, 11, 15, 16, 17};
inline constexpr std::array<uint8_t, kOperators> kChannelOf = {0, 1, 2, 0, 1, 2, 3, 4, 5,
                                                               3, 4, 5, 6, 7, 8, 6, 7, 8};

// Rhythm mode's operators.
inline constexpr int kBassDrumMod = 12, kHiHat = 13, kTomTom = 14;
inline constexpr int kBassDrumCar = 15, kSnare = 16, kCymbal = 17;

// State::ahead: keyed on after the next sample, per drum that sounds ahead.
inline constexpr uint8_t kHiHatAhead = 1;
inline constexpr uint8_t kTomTomAhead = 2;

struct State {
    std::array<Operator, kOperators> ops;
    std::array<Channel, 9> channels;
    uint8_t reg01 = 0, reg08 = 0, regBD = 0;

    uint64_t clock = kPowerOnClock;  // the EG timer counts clock / 2
    uint16_t busy = 0;               // channels with an operator not idle
    uint32_t noise = 0;              // 23-bit LFSR, as the snare sees it at noise_clock
    uint64_t noise_clock = 0;
    // The hi-hat's phase a sample back, as the snare and cymbal read it.
    uint32_t hihat_behind = 0;
    uint8_t tremolo_pos = kPowerOnTremoloPos;
    uint8_t tremolo = 0;  // current tremolo attenuation, envelope units
    uint8_t vibrato_pos = 0;
    uint8_t ahead = 0;  // from write_ahead, for the next sample only

    // Register fields, named as in the chip's documentation.
    bool tremolo_on(int op) const { return ops[op].reg20 & 0x80; }
    bool vibrato_on(int op) const { return ops[op].reg20 & 0x40; }
    bool sustaining(int op) const { return ops[op].reg20 & 0x20; }  // EGT
    bool key_scale_rate(int op) const { return ops[op].reg20 & 0x10; }
    int multiple(int op) const { return ops[op].reg20 & 0x0F; }
    int key_scale_level(int op) const { return ops[op].reg40 >> 6; }
    int total_level(int op) const { return ops[op].reg40 & 0x3F; }
    int attack_rate(int op) const { return ops[op].reg60 >> 4; }
    int decay_rate(int op) const { return ops[op].reg60 & 0x0F; }
    int sustain_level(int op) const { return ops[op].reg80 >> 4; }
    int release_rate(int op) const { return ops[op].reg80 & 0x0F; }
    int wave_select(int op) const { return wave_select_enable() ? ops[op].regE0 & 3 : 0; }
    int feedback(int ch) const { return (channels[ch].regC0 >> 1) & 7; }
    bool additive(int ch) const { return channels[ch].regC0 & 1; }
    bool wave_select_enable() const { return reg01 & 0x20; }
    bool note_select() const { return reg08 & 0x40; }
    bool deep_tremolo() const { return regBD & 0x80; }
    bool deep_vibrato() const { return regBD & 0x40; }
    bool rhythm() const { return regBD & 0x20; }

    void reset();
    void write(uint8_t reg, uint8_t value);
    void write_ahead(uint8_t reg, uint8_t value);

    // Derived-value refreshers.
    void update_phase_step(int op);
    void update_attenuation(int op);
    void update_rates(int op);
    void update_wave(int op);
    void update_channel(int ch);

    void set_key(int op, uint8_t source, bool on);
    void advance_vibrato();
    void update_tremolo();
};

}  // namespace fm::detail

namespace fm {
struct Synth::State : detail::State {};
}  // namespace fm
