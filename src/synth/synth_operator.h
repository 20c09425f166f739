// One operator over a stretch of samples, in the chip's integer arithmetic:
// the waveform's log-sine plus the attenuation, through the exponent table.
// While a block renders, the hot fields live in a Lane (in registers,
// ideally) and go back to the Operator after it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "synth/synth_envelope.h"
#include "synth/synth_state.h"
#include "synth/synth_tables.h"

namespace fm::detail {

// `phase10` is the 10-bit waveform position, modulation included; `level`
// is the attenuation (envelope + TL + KSL + tremolo, at most 0x1FF) << 3.
inline int32_t wave_output(const uint16_t* wave, unsigned phase10, unsigned level, const int16_t* output) {
    return output[wave[phase10 & 0x3FF] + level];
}

struct Lane {
    // Phase and step sit in the top bits, so the phase wraps by itself.
    static constexpr int kShift = 32 - kPhaseBits;
    uint32_t phase, step;
    const uint16_t* wave;
    unsigned level;  // attenuation with this block's tremolo, << 3
    unsigned rate;   // the rate whose EG verdict wakes the envelope
    int32_t out, prev;
    int32_t sound;  // what it put in the mix last sample, added (0 while idle)
    unsigned tremolo;
    bool restart;
    bool idle;
    std::size_t quiet_from;  // the sample of the block since which it is idle

    Lane(const Operator& op, unsigned block_tremolo)
        : phase(op.phase << kShift),
          step(op.phase_step << kShift),
          wave(op.wave),
          out(op.out),
          prev(op.prev_out),
          sound(op.sound),
          tremolo(block_tremolo & op.tremolo_mask),
          restart(op.restart),
          quiet_from(op.idle ? 0 : SIZE_MAX) {
        reload(op);
    }

    void reload(const Operator& op) {
        const unsigned a = op.attenuation + tremolo;
        level = (a < kEnvelopeOff ? a : kEnvelopeOff) << 3;
        rate = op.eg_check ? ChipTables::kAlwaysStep : op.stage_rate;
        idle = op.idle;
    }

    void store(Operator& op) const {
        op.phase = phase >> kShift;
        op.out = static_cast<int16_t>(out);
        op.prev_out = static_cast<int16_t>(prev);
        op.sound = static_cast<int16_t>(sound);
        op.restart = restart;
    }
    // At the end of a block of n samples in which an idle operator was
    // skipped: its phase turned all the same.
    void finish(Operator& op, std::size_t n) {
        if (idle && quiet_from < n) phase += step * static_cast<uint32_t>(n - quiet_from);
        store(op);
    }

    unsigned phase10() const { return phase >> (32 - 10); }
    bool wakes(uint64_t step_mask) const { return (step_mask >> rate) & 1; }

    // The plain sample: output, then the phase moves on.
    int32_t run(unsigned phase10, const int16_t* output) {
        const int32_t o = wave_output(wave, phase10, level, output);
        phase += step;
        prev = out;
        out = o;
        return o;
    }

    // Any sample (sample i of the block): also key-on restarts and the
    // envelope.
    int32_t run_full(unsigned phase10, const int16_t* output, const EnvelopeClock& eg, Operator& op,
                     std::size_t i) {
        const int32_t o = wave_output(wave, phase10, level, output);
        phase = restart ? step : phase + step;
        restart = false;
        prev = out;
        out = o;
        if (wakes(eg.step_mask)) {
            store(op);
            envelope_step(op, eg);
            reload(op);
            if (idle) quiet_from = i + 1;
        }
        return o;
    }

    // The hi-hat and tom-tom run a sample ahead of the others: their phase
    // and envelope move first, then they sound (`sound_ahead`).
    void step_ahead(const EnvelopeClock& eg, Operator& op) {
        phase = restart ? step : phase + step;
        restart = false;
        if (wakes(eg.step_mask)) {
            store(op);
            envelope_step(op, eg);
            reload(op);
        }
    }
    int32_t sound_ahead(unsigned phase10, const int16_t* output) {
        out = idle ? 0 : wave_output(wave, phase10, level, output);
        return out;
    }

    // An idle operator's phase runs on.
    void turn() { phase += step; }
};

}  // namespace fm::detail
