// The public face of the synthesizer; the work is in synth_registers.cpp
// (writes) and synth_render.cpp (samples).
#include "synth/synth.h"

#include <algorithm>

#include "synth/synth_state.h"

namespace fm {

Synth::Synth() : state_(std::make_unique<State>()) { state_->reset(); }

Synth::~Synth() = default;

void Synth::reset() { state_->reset(); }

void Synth::write(uint8_t reg, uint8_t value) { state_->write(reg, value); }

void Synth::write_ahead(uint8_t reg, uint8_t value) { state_->write_ahead(reg, value); }

void Synth::set_pan(int channel, bool left, bool right) {
    if (channel < 0 || channel >= kChannels) return;
    state_->channels[channel].left = left;
    state_->channels[channel].right = right;
}

bool Synth::sounding() const {
    // An operator at full attenuation that is not attacking towards sound
    // (attack rate 0, or left there by a key-off) stays silent however long
    // it runs.
    // std::any_of rather than the ranges form: emscripten's libc++ lacks it.
    return std::any_of(state_->ops.begin(), state_->ops.end(), [](const detail::Operator& op) {
        if (op.idle) return false;
        return op.env < detail::kEnvelopeOff || (op.stage == detail::Stage::attack && op.rate[0] != 0);
    });
}

}  // namespace fm
