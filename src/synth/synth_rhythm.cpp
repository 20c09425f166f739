// Rhythm mode's single-operator drums. Hi-hat, snare and cymbal do not use
// their phase as it runs: the chip builds it from bits of the hi-hat's and
// the cymbal's phase generators and the noise generator.
#include "synth/synth_block.h"
#include "synth/synth_operator.h"

namespace fm::detail {

void percussion_block(State& st, const Block& b, int32_t* acc7, int32_t* acc8) {
    Operator& hh_op = st.ops[kHiHat];
    Operator& sd_op = st.ops[kSnare];
    Operator& tom_op = st.ops[kTomTom];
    Operator& tc_op = st.ops[kCymbal];
    Lane hh(hh_op, b.tremolo), sd(sd_op, b.tremolo), tom(tom_op, b.tremolo), tc(tc_op, b.tremolo);
    uint32_t noise = st.noise;
    const auto bit = [](unsigned v, int n) { return (v >> n) & 1u; };
    for (std::size_t i = 0; i < b.length; ++i) {
        const unsigned h = hh.phase10(), t = tc.phase10();
        const unsigned n = noise & 1;
        const unsigned ring = (bit(h, 2) ^ bit(h, 7)) | (bit(h, 3) ^ bit(t, 5)) | (bit(t, 3) ^ bit(t, 5));
        const unsigned hh_phase = (ring << 9) | ((ring ^ n) ? 0xD0u : 0x34u);
        const unsigned sd_phase = (bit(h, 8) << 9) | ((bit(h, 8) ^ n) << 8);
        const unsigned tc_phase = (ring << 9) | 0x80u;

        // The hi-hat's and cymbal's phases move on even while they are
        // silent: the others read them.
        int32_t v7 = 0, v8 = 0;
        if (!hh.idle)
            v7 += hh.run_full(hh_phase, b.output, b.eg[i + 1], hh_op);
        else
            hh.turn();
        if (!sd.idle) v7 += sd.run_full(sd_phase, b.output, b.eg[i], sd_op);
        if (!tom.idle) v8 += tom.run_full(tom.phase10(), b.output, b.eg[i + 1], tom_op);
        if (!tc.idle)
            v8 += tc.run_full(tc_phase, b.output, b.eg[i], tc_op);
        else
            tc.turn();
        // Drums sound at twice an operator's level.
        acc7[i] += 2 * v7;
        acc8[i] += 2 * v8;
        noise = next_noise(noise);
    }
    st.noise = noise;
    hh.store(hh_op);
    sd.store(sd_op);
    tom.store(tom_op);
    tc.store(tc_op);
}

}  // namespace fm::detail
