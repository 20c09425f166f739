// The envelope generator: the EG timer's verdict per sample, and the step
// taken when it (or a change of state) says something moves.
#pragma once

#include <bit>
#include <cstdint>

#include "synth/synth_state.h"
#include "synth/synth_tables.h"

namespace fm::detail {

// What the global EG timer says about one sample, shared by the operators.
struct EnvelopeClock {
    uint64_t step_mask;   // bit R: rate R moves the envelope now
    const uint8_t* fast;  // step shift for rates 48..63
};

// The EG timer counts every other sample; rates below 48 step on the odd
// samples, at the carry position of the timer.
inline EnvelopeClock envelope_clock(uint64_t clock, const ChipTables& t) {
    const unsigned odd = clock & 1;
    const uint64_t timer = clock >> 1;
    uint64_t mask = t.fast_step_mask[timer & 3][odd];
    if (odd && timer != 0) {
        const int carry = std::countr_zero(timer) + 1;
        if (carry <= 13) mask |= t.slow_step_mask[carry];
    }
    return {mask, t.fast_shift[timer & 3][odd].data()};
}

// A step in which something may happen: the chip's per-sample stage checks,
// then the level change for this stage's rate. Out of line: most samples
// never get here.
void envelope_step(Operator& op, const EnvelopeClock& clk);

}  // namespace fm::detail
