#include "synth/synth_envelope.h"

namespace fm::detail {

void envelope_step(Operator& op, const EnvelopeClock& clk) {
    const unsigned rate = op.stage_rate;
    const unsigned shift = !((clk.step_mask >> rate) & 1) ? 0 : rate < 48 ? 1 : clk.fast[rate - 48];
    const unsigned before = op.env;
    const Stage stage_before = op.stage;
    unsigned env = before;
    switch (op.stage) {
        case Stage::attack:
            if (env == 0) {
                op.stage = Stage::decay;
            } else if (rate >= 60) {
                env = 0;
            } else if (shift != 0) {
                // Exponential approach: a step of (env + 1) * 2^shift / 16,
                // rounded away from zero as the chip's inverted adder does.
                env -= (((env + 1) << shift) + 15) >> 4;
            }
            break;
        case Stage::decay:
            if ((env >> 4) == op.sustain_env) {
                op.stage = Stage::sustain;
                break;
            }
            [[fallthrough]];
        default:
            if (shift != 0) env += 1u << (shift - 1);
            if (env >= 0x1F8) env = kEnvelopeOff;  // the chip rounds the tail off
            break;
    }
    if (op.release_next) {
        op.stage = Stage::release;
        op.release_next = false;
    }
    op.env = static_cast<uint16_t>(env);
    op.eg_check = env != before || op.stage != stage_before;
    if (op.eg_check) {
        op.refresh_attenuation();
        op.refresh_stage_rate();
        // Muted once the envelope is out past the attack; one that never
        // left full attenuation (attack rate 0) still gives the -1 of
        // inverted halves until its key-off.
        if (env == kEnvelopeOff && op.stage != Stage::attack) op.idle = true;
    }
}

}  // namespace fm::detail
