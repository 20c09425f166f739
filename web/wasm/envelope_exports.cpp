// An operator's envelope as the chip makes it, for the instrument editor's
// drawing: the operator alone (the other silenced), a note struck, held and
// let go on the music's sequencer, its level measured on the samples.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "player/sequencer.h"

namespace {

constexpr uint8_t kEndless[] = {0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0x2F, 0x00};
constexpr double kFullScale = 4085;  // one operator at total level 0
constexpr double kFloorDb = -96;

// The set with operator `op` (0 modulator, 1 carrier) heard alone as the
// carrier, at total level 0 and as a sine, and the modulator silent.
fm::RegisterSet alone(const fm::RegisterSet& set, int op) {
    fm::RegisterSet s = set;
    for (int r = 0; r < 5; ++r) s[2 * r + 1] = set[2 * r + op];
    s[3] &= 0xC0;  // the carrier's key scale level kept, total level 0
    s[9] = 0;
    s[0] = 0x01, s[2] = 0x3F, s[4] = 0xFF, s[6] = 0x0F, s[8] = 0;
    s[10] = 0;  // frequency modulation by a silent modulator, no feedback
    return s;
}

fm::Event event(fm::Event::Kind kind, int data1, int data2) {
    fm::Event e;
    e.kind = kind;
    e.data1 = static_cast<uint8_t>(data1);
    e.data2 = static_cast<uint8_t>(data2);
    return e;
}

std::vector<float>& levels() {
    static std::vector<float> out;
    return out;
}

}  // namespace

extern "C" {

// `points` levels in dB (0 the operator's full level, -96 the floor) over
// `total_ms`, of `note` held `held_ms` and let go, for operator `op` of the
// 16-byte register set at `set`.
EMSCRIPTEN_KEEPALIVE const float* mw_instrument_envelope(const uint8_t* set, int op, int note, int held_ms,
                                                         int total_ms, int points) {
    fm::RegisterSet registers{};
    std::copy_n(set, registers.size(), registers.begin());
    const fm::RegisterSet heard = alone(registers, op == 0 ? 0 : 1);
    fm::Sequencer sequencer;
    sequencer.start(kEndless, sizeof kEndless);
    sequencer.set_instruments(&heard, 1);
    sequencer.apply_now(event(fm::Event::Kind::program_change, 0, 0));
    sequencer.apply_now(event(fm::Event::Kind::note_on, note, 127));
    const auto frames = static_cast<std::size_t>(static_cast<int64_t>(total_ms) * fm::Synth::kSampleRate / 1000);
    const auto off = static_cast<std::size_t>(static_cast<int64_t>(held_ms) * fm::Synth::kSampleRate / 1000);
    std::vector<int16_t> sound(2 * frames);
    sequencer.render(sound.data(), std::min(off, frames));
    sequencer.apply_now(event(fm::Event::Kind::note_off, note, 0));
    if (off < frames) sequencer.render(sound.data() + 2 * off, frames - off);
    std::vector<float>& out = levels();
    out.assign(static_cast<std::size_t>(std::max(points, 1)), static_cast<float>(kFloorDb));
    for (std::size_t p = 0; p < out.size(); ++p) {
        const std::size_t from = frames * p / out.size(), to = frames * (p + 1) / out.size();
        int peak = 0;
        for (std::size_t i = from; i < to; ++i) peak = std::max(peak, std::abs(static_cast<int>(sound[2 * i])));
        if (peak > 0) out[p] = static_cast<float>(std::max(kFloorDb, 20 * std::log10(peak / kFullScale)));
    }
    return out.data();
}

}  // extern "C"
