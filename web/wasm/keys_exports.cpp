// The instrument editor's keyboard: notes played as they are struck, on the
// sequencer that plays the music, so that a key sounds as the same note of
// the module would. Its music is one event too far off ever to come, and
// the notes are applied beside it.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <vector>

#include "player/sequencer.h"
#include "samples.h"

namespace {

// A delta of 0x0FFFFFFF ticks (weeks at any tick rate), then the end of track.
constexpr uint8_t kEndless[] = {0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0x2F, 0x00};

struct Keys {
    fm::Sequencer sequencer;
    std::vector<int16_t> block;
    std::vector<float> planes;
};

fm::Event channel_event(fm::Event::Kind kind, int data1, int data2) {
    fm::Event e;
    e.kind = kind;
    e.channel = 0;
    e.data1 = static_cast<uint8_t>(data1);
    e.data2 = static_cast<uint8_t>(data2);
    return e;
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE Keys* mw_keys_create() {
    auto* k = new Keys;
    k->sequencer.start(kEndless, sizeof kEndless);
    k->sequencer.apply_now(channel_event(fm::Event::Kind::program_change, 0, 0));
    return k;
}
EMSCRIPTEN_KEEPALIVE void mw_keys_destroy(Keys* k) { delete k; }

// The 16 bytes of a register set at `set`: the instrument of the next notes.
EMSCRIPTEN_KEEPALIVE void mw_keys_instrument(Keys* k, const uint8_t* set) {
    k->sequencer.set_instruments(set, 1);
}

// A note on at `velocity` (1 to 127), or off with 0.
EMSCRIPTEN_KEEPALIVE void mw_keys_note(Keys* k, int note, int velocity) {
    if (note < 0 || note > 127) return;
    velocity = std::clamp(velocity, 0, 127);
    k->sequencer.apply_now(velocity > 0 ? channel_event(fm::Event::Kind::note_on, note, velocity)
                                        : channel_event(fm::Event::Kind::note_off, note, 0));
}

// Left plane, then right, `frames` each.
EMSCRIPTEN_KEEPALIVE const float* mw_keys_render(Keys* k, std::size_t frames) {
    k->block.resize(2 * frames);
    k->planes.assign(2 * frames, 0.0f);
    const std::size_t n = k->sequencer.render(k->block.data(), frames);
    web::to_planes(k->block.data(), n, k->planes.data(), k->planes.data() + frames);
    return k->planes.data();
}

}  // extern "C"
