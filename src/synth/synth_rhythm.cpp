// Rhythm mode's single-operator drums. Hi-hat, snare and cymbal do not use
// their phase as it runs: the chip builds it from bits of the hi-hat's and
// the cymbal's phase generators and the noise generator. All four go by the
// drums' EG timer, a sample behind the carriers'; the hi-hat and tom-tom
// run a sample ahead (a key event reaches them a sample early), the snare
// and cymbal do not. Ahead, a key-on takes them into the mix the sample
// before it lands, which only a write told in advance can show
// (Synth::write_ahead).
#include "synth/synth_block.h"
#include "synth/synth_operator.h"

namespace fm::detail {

void percussion_block(State& st, const Block& b, int32_t* acc7, int32_t* acc8) {
    Operator& hh_op = st.ops[kHiHat];
    Operator& sd_op = st.ops[kSnare];
    Operator& tom_op = st.ops[kTomTom];
    Operator& tc_op = st.ops[kCymbal];
    Lane hh(hh_op, b.tremolo), sd(sd_op, b.tremolo), tom(tom_op, b.tremolo), tc(tc_op, b.tremolo);
    uint32_t noise = st.noise_clock == st.clock ? st.noise : noise_after(st.noise, st.clock - st.noise_clock);
    uint32_t behind = st.hihat_behind << Lane::kShift;
    const auto bit = [](unsigned v, int n) { return (v >> n) & 1u; };
    // The cymbal's ring: hi-hat and cymbal phase bits mixed.
    const auto ring = [&](unsigned h, unsigned t) {
        return (bit(h, 2) ^ bit(h, 7)) | (bit(h, 3) ^ bit(t, 5)) | (bit(t, 3) ^ bit(t, 5));
    };
    // The hi-hat's phase: the ring, and the noise picking between two points.
    const auto hihat_phase = [&](unsigned h, unsigned t, unsigned n_hh) {
        const unsigned r = ring(h, t);
        return (r << 9) | ((r ^ n_hh) ? 0xD0u : 0x34u);
    };
    if (st.ahead) {
        // A key-on lands after the first sample (State::write_ahead): an idle
        // hi-hat or tom-tom, ahead, sounds that sample as any voice sounds
        // its key-on sample, the running phase at the old, full attenuation
        // (-1 in an inverted half).
        constexpr int kTop10 = 32 - 10;
        if ((st.ahead & kHiHatAhead) && hh.idle) {
            const unsigned phase =
                hihat_phase((hh.phase + hh.step) >> kTop10, tc.phase10(), (noise >> kNoiseHiHatBit) & 1);
            acc7[0] += 2 * wave_output(hh.wave, phase, hh.level, b.output);
        }
        if ((st.ahead & kTomTomAhead) && tom.idle)
            acc8[0] += 2 * wave_output(tom.wave, (tom.phase + tom.step) >> kTop10, tom.level, b.output);
    }
    for (std::size_t i = 0; i < b.length; ++i) {
        const EnvelopeClock& eg = b.drum_eg(i);
        // The snare and cymbal read the hi-hat's phase of a sample back, the
        // hi-hat its own a sample ahead.
        const unsigned h_back = behind >> (32 - 10);
        behind = hh.phase;
        if (!hh.idle)
            hh.step_ahead(eg, hh_op);
        else
            hh.turn();
        if (!tom.idle)
            tom.step_ahead(eg, tom_op);
        else
            tom.turn();
        const unsigned t = tc.phase10();
        const unsigned n = noise & 1, n_hh = (noise >> kNoiseHiHatBit) & 1;

        int32_t v7 = 0, v8 = 0;
        if (!hh.idle) v7 += hh.sound_ahead(hihat_phase(hh.phase10(), t, n_hh), b.output);
        if (!sd.idle)
            v7 += sd.run_full((bit(h_back, 8) << 9) | ((bit(h_back, 8) ^ n) << 8), b.output, eg, sd_op, i);
        else
            sd.turn();
        if (!tom.idle) v8 += tom.sound_ahead(tom.phase10(), b.output);
        if (!tc.idle)
            v8 += tc.run_full((ring(h_back, t) << 9) | 0x100u, b.output, eg, tc_op, i);
        else
            tc.turn();
        // Drums sound at twice an operator's level.
        acc7[i] += 2 * v7;
        acc8[i] += 2 * v8;
        noise = next_noise(noise);
    }
    st.noise = noise;
    st.noise_clock = st.clock + b.length;
    st.hihat_behind = behind >> Lane::kShift;
    hh.store(hh_op);
    sd.store(sd_op);
    tom.store(tom_op);
    tc.store(tc_op);
}

}  // namespace fm::detail
