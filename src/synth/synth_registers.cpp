// Register writes and the values derived from them. Everything the sample
// loop needs is recomputed here, when a register changes, not per sample.
#include <algorithm>

#include "synth/synth_noise.h"
#include "synth/synth_state.h"
#include "synth/synth_tables.h"

namespace fm::detail {
namespace {

// Operator number behind a register offset 0x00-0x15, or -1 for the gaps.
int operator_at(int offset) {
    // Offsets run in three groups of six with a gap of two between them: 0x0A gives 1 * 6 + 2 =
    // operator 8.
    if (offset > 0x15 || (offset & 7) > 5) return -1;
    return (offset >> 3) * 6 + (offset & 7);
}

}  // namespace

void State::reset() {
    *this = State{};
    noise = noise_after(1, kPowerOnNoiseSamples);
    noise_clock = clock;
    for (int op = 0; op < kOperators; ++op) {
        update_wave(op);
        update_rates(op);
        update_attenuation(op);
        update_phase_step(op);
    }
}

void State::update_phase_step(int op) {
    const Channel& ch = channels[kChannelOf[op]];
    int fnum = ch.fnum;
    if (vibrato_on(op)) {
        // The top three F-number bits set the swing: a full step at
        // positions 2 and 6, half of it at the odd ones, nothing at 0 and 4.
        int range = (fnum >> 7) & 7;
        // With F-number 580 the range is 4: deep vibrato adds 2, 4, 2 at positions 1 to 3 and
        // takes off the same at 5 to 7, while shallow uses 1, 2, 1. The channel's own F-number
        // stays as written.
        if ((vibrato_pos & 3) == 0)
            range = 0;
        else if (vibrato_pos & 1)
            range >>= 1;
        if (!deep_vibrato()) range >>= 1;
        fnum += (vibrato_pos & 4) ? -range : range;
    }
    const uint32_t base = (static_cast<uint32_t>(fnum) << ch.block) >> 1;
    // The table's entries are twice the multiplier, and the last shift undoes that. F-number 580
    // in block 4 gives a base of 4640; an entry of 1 makes the step 2320, an entry of 2 keeps
    // 4640.
    ops[op].phase_step = (base * kMultiplierX2[multiple(op)]) >> 1;
}

void State::update_attenuation(int op) {
    const Channel& ch = channels[kChannelOf[op]];
    // Each block below 8 takes off 32, with a floor at 0 so that low notes are never boosted: at
    // block 4 a table entry of 40 gives 160 - 128 = 32, while 16 gives 64 - 128, held at 0.
    const int ksl6 = std::max(0, kKeyScaleLevelRom[ch.fnum >> 6] * 4 - ((8 - ch.block) << 5));
    const int ksl = ksl6 >> kKeyScaleLevelShift[key_scale_level(op)];
    ops[op].base_attenuation = static_cast<uint16_t>((total_level(op) << 2) + ksl);
    // Lane reads `attenuation`, not the base, so it must be refreshed here. Tremolo is left out,
    // as Lane adds it per block.
    ops[op].refresh_attenuation();
}

void State::update_rates(int op) {
    const Channel& ch = channels[kChannelOf[op]];
    Operator& o = ops[op];
    const int note = note_select() ? (ch.fnum >> 8) & 1 : (ch.fnum >> 9) & 1;
    int scale = (ch.block << 1) | note;
    if (!key_scale_rate(op)) scale >>= 2;
    const auto effective = [scale](int rate) {
        // A register rate of 0 stays 0 whatever the key scaling. Rate 5 at scale 9 gives 29; rate
        // 15 would give 69 and stops at 63.
        return static_cast<uint8_t>(rate == 0 ? 0 : std::min(63, rate * 4 + scale));
    };
    o.rate[static_cast<int>(Stage::attack)] = effective(attack_rate(op));
    o.rate[static_cast<int>(Stage::decay)] = effective(decay_rate(op));
    // When not sustaining, the level goes on falling at the release rate while the key is held;
    // otherwise rate 0 holds it.
    o.rate[static_cast<int>(Stage::sustain)] = sustaining(op) ? 0 : effective(release_rate(op));
    o.rate[static_cast<int>(Stage::release)] = effective(release_rate(op));
    // envelope_step compares this with env >> 4, so 31 puts the sustain point at 496, near full
    // attenuation, where a plain 15 would stop at 240.
    o.sustain_env = static_cast<uint8_t>(sustain_level(op) == 15 ? 31 : sustain_level(op));
    o.refresh_stage_rate();
    // Makes Lane call envelope_step on the next sample, since the new values may end a stage at
    // once.
    o.eg_check = !o.idle;
}

void State::update_wave(int op) { ops[op].wave = chip_tables().wave[wave_select(op)].data(); }

void State::update_channel(int ch) {
    for (int op : {kModulatorOf[ch], kCarrierOf[ch]}) {
        update_phase_step(op);
        update_attenuation(op);
        update_rates(op);
    }
}

// `key` holds one bit for each source, the channel's key and the rhythm register, so the operator
// is released only when both have let go. A second source arriving while the first holds restarts
// nothing.
void State::set_key(int op, uint8_t source, bool on) {
    Operator& o = ops[op];
    const uint8_t old = o.key;
    o.key = on ? (old | source) : (old & ~source);
    if (!old && o.key) {
        // Only a key-on ends idleness. The phase restarts after this
        // sample; the envelope first moves in this sample's step (the
        // fastest attacks jump to 0 there).
        o.restart = true;
        // `env` is left alone, so the attack starts from the present level. Clearing release_next
        // drops a key-off still waiting for its step, which would otherwise send the new note
        // straight into release.
        o.stage = Stage::attack;
        o.idle = false;
        o.release_next = false;
        o.eg_check = true;
        o.refresh_stage_rate();
        busy |= uint16_t(1u << kChannelOf[op]);
    } else if (old && !o.key) {
        // The hi-hat and tom-tom run a sample ahead: their last step in the
        // old stage is taken already.
        if (o.idle || (rhythm() && (op == kHiHat || op == kTomTom))) {
            o.stage = Stage::release;
            o.refresh_stage_rate();
            o.eg_check = !o.idle;
        } else {
            // The next step still runs in the old stage; envelope_step moves to release at its
            // end.
            o.release_next = true;
            o.eg_check = true;
        }
    }
}

void State::advance_vibrato() {
    vibrato_pos = (vibrato_pos + 1) & 7;
    for (int op = 0; op < kOperators; ++op)
        if (vibrato_on(op)) update_phase_step(op);
}

void State::update_tremolo() {
    // A triangle over 210 positions, peak 105: 26 units (4.9 dB) deep,
    // 6 units (1.1 dB) shallow.
    const int tri = tremolo_pos < 105 ? tremolo_pos : 210 - tremolo_pos;
    tremolo = static_cast<uint8_t>(tri >> (deep_tremolo() ? 2 : 4));
}

void State::write_ahead(uint8_t reg, uint8_t value) {
    // Only the drums sound ahead, and only a key from none is a key-on.
    if (!rhythm()) return;
    // Only marks the drum in `ahead`; registers and keys stay as they are, so the real write must
    // still follow.
    const auto keys_on = [&](int op, uint8_t flag, bool on) {
        if (on && !ops[op].key) ahead |= flag;
    };
    if (reg == 0xBD && (value & 0x20)) {
        keys_on(kHiHat, kHiHatAhead, value & 0x01);
        keys_on(kTomTom, kTomTomAhead, value & 0x04);
    } else if (reg == 0xB7) {
        keys_on(kHiHat, kHiHatAhead, value & 0x20);
    } else if (reg == 0xB8) {
        keys_on(kTomTom, kTomTomAhead, value & 0x20);
    }
}

void State::write(uint8_t reg, uint8_t value) {
    const int row = reg & 0xE0;
    if (row >= 0x20 && row <= 0x80) {
        // Register 0x43 splits into row 0x40 and offset 3. Writes to the gaps between operators
        // are ignored.
        const int op = operator_at(reg & 0x1F);
        if (op < 0) return;
        switch (row) {
            case 0x20:
                ops[op].reg20 = value;
                ops[op].tremolo_mask = tremolo_on(op) ? 0xFFFF : 0;
                update_phase_step(op);
                update_rates(op);
                break;
            case 0x40:
                ops[op].reg40 = value;
                update_attenuation(op);
                break;
            case 0x60:
                ops[op].reg60 = value;
                update_rates(op);
                break;
            case 0x80:
                ops[op].reg80 = value;
                update_rates(op);
                break;
        }
        return;
    }
    if (row == 0xE0) {
        const int op = operator_at(reg & 0x1F);
        if (op < 0) return;
        ops[op].regE0 = value;
        update_wave(op);
        return;
    }
    if (reg >= 0xA0 && reg <= 0xA8) {
        Channel& ch = channels[reg - 0xA0];
        ch.fnum = static_cast<uint16_t>((ch.fnum & 0x300) | value);
        update_channel(reg - 0xA0);
        return;
    }
    if (reg >= 0xB0 && reg <= 0xB8) {
        const int c = reg - 0xB0;
        Channel& ch = channels[c];
        // The low byte set through 0xA0-0xA8 stays. Value 0x32, for example, sets F-number bits
        // 0x200, block 4 and the key.
        ch.fnum = static_cast<uint16_t>((ch.fnum & 0xFF) | ((value & 3) << 8));
        ch.block = (value >> 2) & 7;
        update_channel(c);
        set_key(kModulatorOf[c], kChannelKey, value & 0x20);
        set_key(kCarrierOf[c], kChannelKey, value & 0x20);
        return;
    }
    if (reg >= 0xC0 && reg <= 0xC8) {
        channels[reg - 0xC0].regC0 = value & 0x0F;
        return;
    }
    switch (reg) {
        case 0x01:
            reg01 = value;
            for (int op = 0; op < kOperators; ++op) update_wave(op);
            break;
        case 0x08:
            reg08 = value;
            for (int op = 0; op < kOperators; ++op) update_rates(op);
            break;
        case 0xBD: {
            // Needs the old regBD, so it comes before the assignment.
            const bool vibrato_changed = (regBD ^ value) & 0x40;
            regBD = value;
            update_tremolo();
            if (vibrato_changed)
                for (int op = 0; op < kOperators; ++op)
                    if (vibrato_on(op)) update_phase_step(op);
            // With rhythm off, each drum loses its key from this source whatever the low bits say;
            // one that its channel still keys plays on.
            const bool r = rhythm();
            set_key(kBassDrumMod, kRhythmKey, r && (value & 0x10));
            set_key(kBassDrumCar, kRhythmKey, r && (value & 0x10));
            set_key(kSnare, kRhythmKey, r && (value & 0x08));
            set_key(kTomTom, kRhythmKey, r && (value & 0x04));
            set_key(kCymbal, kRhythmKey, r && (value & 0x02));
            set_key(kHiHat, kRhythmKey, r && (value & 0x01));
            break;
        }
        default: break;  // timers, test bits, CSM: no sound of their own here
    }
}

}  // namespace fm::detail
