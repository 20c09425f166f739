// The render loop. Work goes channel by channel over blocks of up to 64
// samples that no LFO step splits, so each operator's state stays in
// registers through a block; then the channels are mixed, panned and put in
// the chip's output format.
#include <algorithm>
#include <array>
#include <bit>

#include "synth/synth.h"
#include "synth/synth_block.h"
#include "synth/synth_state.h"
#include "synth/synth_tables.h"

namespace fm {
namespace {

using namespace detail;

// The chip's output word is a 10-bit mantissa with a 3-bit exponent: the
// larger the sample, the more low bits are dropped (toward minus infinity).
inline int16_t output_format(int32_t v) {
    v = std::clamp(v, -32768, 32767);
    const auto magnitude = static_cast<uint32_t>(v < 0 ? ~v : v);
    const int drop = std::max(0, static_cast<int>(std::bit_width(magnitude)) - 9);
    return static_cast<int16_t>(v & ~((1 << drop) - 1));
}

// Samples from `clock` up to the next LFO step, at most `limit`.
std::size_t block_length(uint64_t clock, std::size_t limit) {
    const uint64_t to_tremolo = 64 - ((clock + kTremoloStepPhase) & 63);
    const uint64_t to_vibrato = 1024 - ((clock + kVibratoStepPhase) & 1023);
    return static_cast<std::size_t>(std::min<uint64_t>({to_tremolo, to_vibrato, limit, kBlock}));
}

void end_of_block(State& st, std::size_t n) {
    st.clock += n;
    if (((st.clock + kTremoloStepPhase) & 63) == 0) {
        st.tremolo_pos = static_cast<uint8_t>(st.tremolo_pos == 209 ? 0 : st.tremolo_pos + 1);
        st.update_tremolo();
    }
    if (((st.clock + kVibratoStepPhase) & 1023) == 0) st.advance_vibrato();
}

// Per-block sums by side; a sum is cleared when first used, so short blocks
// and unused sides cost nothing.
class Mixer {
public:
    explicit Mixer(std::size_t n) : n_(n) {}

    int32_t* side(const Channel& ch, bool stereo) {
        if (!stereo || (ch.left && ch.right)) return use(kBoth);
        if (ch.left) return use(kLeft);
        if (ch.right) return use(kRight);
        return use(kNowhere);  // computed all the same: the state moves on
    }
    int32_t both(std::size_t i) const { return used_[kBoth] ? sums_[kBoth][i] : 0; }
    int32_t left(std::size_t i) const { return both(i) + (used_[kLeft] ? sums_[kLeft][i] : 0); }
    int32_t right(std::size_t i) const { return both(i) + (used_[kRight] ? sums_[kRight][i] : 0); }

private:
    enum { kBoth, kLeft, kRight, kNowhere };
    int32_t* use(int which) {
        if (!used_[which]) {
            std::fill_n(sums_[which].begin(), n_, 0);
            used_[which] = true;
        }
        return sums_[which].data();
    }
    std::size_t n_;
    std::array<std::array<int32_t, kBlock>, 4> sums_;
    std::array<bool, 4> used_{};
};

template <bool Stereo>
void render(State& st, int16_t* out, std::size_t frames) {
    const ChipTables& tables = chip_tables();
    Block b;
    while (frames > 0) {
        const std::size_t n = block_length(st.clock, frames);
        const bool rhythm = st.rhythm();
        unsigned busy = st.busy & (rhythm ? 0x3Fu : 0x1FFu);
        if (busy || rhythm) b.start(st.clock, n, st.tremolo, tables);
        Mixer mix(n);

        // Silent channels left out still turn their phases.
        const unsigned drums = rhythm ? (st.busy & 0x40u) | 0x180u : 0u;  // channels the drums take
        unsigned quiet = 0x1FFu & ~(busy | drums);
        while (quiet) {
            const int ch = std::countr_zero(quiet);
            quiet &= quiet - 1;
            turn_idle(st.ops[kModulatorOf[ch]], n);
            turn_idle(st.ops[kCarrierOf[ch]], n);
        }

        // Two channels at a time where there are two.
        const auto channel = [&](int ch) {
            return MelodicChannel{st.ops[kModulatorOf[ch]], st.ops[kCarrierOf[ch]], st.feedback(ch),
                                  st.additive(ch), mix.side(st.channels[ch], Stereo)};
        };
        const auto settle = [&](int ch) {
            if (st.ops[kModulatorOf[ch]].idle && st.ops[kCarrierOf[ch]].idle)
                st.busy &= static_cast<uint16_t>(~(1u << ch));
        };
        while (busy) {
            const int ch = std::countr_zero(busy);
            busy &= busy - 1;
            if (busy == 0) {
                const MelodicChannel x = channel(ch);
                melodic_block(x.mod, x.car, x.feedback, x.additive, b, x.acc);
                settle(ch);
                break;
            }
            const int other = std::countr_zero(busy);
            busy &= busy - 1;
            melodic_blocks(channel(ch), channel(other), b);
            settle(ch);
            settle(other);
        }
        if (rhythm) {
            Operator& m = st.ops[kBassDrumMod];
            Operator& c = st.ops[kBassDrumCar];
            if (st.busy & 0x40) {
                bass_drum_block(m, c, st.feedback(6), st.additive(6), b, mix.side(st.channels[6], Stereo));
                if (m.idle && c.idle) st.busy &= static_cast<uint16_t>(~0x40u);
            }
            percussion_block(st, b, mix.side(st.channels[7], Stereo), mix.side(st.channels[8], Stereo));
        } else {
            const Operator& hh = st.ops[kHiHat];
            st.hihat_behind = (hh.phase - hh.phase_step) & ((1u << kPhaseBits) - 1);
        }
        st.ahead = 0;  // told for the first sample only

        for (std::size_t i = 0; i < n; ++i) {
            if constexpr (Stereo) {
                out[2 * i] = output_format(mix.left(i));
                out[2 * i + 1] = output_format(mix.right(i));
            } else {
                out[i] = output_format(mix.both(i));
            }
        }
        out += Stereo ? 2 * n : n;
        frames -= n;
        end_of_block(st, n);
    }
}

}  // namespace

void Synth::render_mono(int16_t* out, std::size_t samples) { render<false>(*state_, out, samples); }

void Synth::render_stereo(int16_t* out, std::size_t frames) { render<true>(*state_, out, frames); }

}  // namespace fm
