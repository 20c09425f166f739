// The worklet's player: one Playback, rendered a quantum at a time into
// two float planes the worklet copies out.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <string>
#include <vector>

#include "out_buffer.h"
#include "playback.h"
#include "samples.h"

namespace {

struct Player {
    web::Playback playback;
    bool loaded = false;
    std::vector<int16_t> block;
    std::vector<float> planes;
};

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE Player* mw_player_create() { return new Player; }
EMSCRIPTEN_KEEPALIVE void mw_player_destroy(Player* p) { delete p; }

// 0 when playing from `from_tick`; 1 with the reason in the out buffer.
EMSCRIPTEN_KEEPALIVE int mw_player_load(Player* p, const uint8_t* data, std::size_t size, double from_tick) {
    std::string error;
    p->loaded = p->playback.load({data, data + size}, static_cast<uint64_t>(from_tick), error);
    if (!p->loaded) web::set_out(error);
    return p->loaded ? 0 : 1;
}

// Left plane, then right, `frames` each; silence past the end.
EMSCRIPTEN_KEEPALIVE const float* mw_player_render(Player* p, std::size_t frames) {
    p->block.resize(2 * frames);
    p->planes.assign(2 * frames, 0.0f);
    if (p->loaded && !p->playback.finished()) {
        const std::size_t n = p->playback.render(p->block.data(), frames);
        web::to_planes(p->block.data(), n, p->planes.data(), p->planes.data() + frames);
    }
    return p->planes.data();
}

EMSCRIPTEN_KEEPALIVE void mw_player_stop(Player* p) {
    if (p->loaded) p->playback.stop();
}
// The 16 bytes of a register set at `set` for instrument `index` from the
// next note on; 1 when the module has no such instrument.
EMSCRIPTEN_KEEPALIVE int mw_player_set_instrument(Player* p, std::size_t index, const uint8_t* set) {
    fm::RegisterSet registers{};
    std::copy_n(set, registers.size(), registers.begin());
    return p->loaded && p->playback.set_instrument(index, registers) ? 0 : 1;
}
EMSCRIPTEN_KEEPALIVE int mw_player_finished(const Player* p) { return !p->loaded || p->playback.finished(); }
EMSCRIPTEN_KEEPALIVE double mw_player_frame(const Player* p) {
    return p->loaded ? static_cast<double>(p->playback.frame()) : 0.0;
}
EMSCRIPTEN_KEEPALIVE int mw_player_status(const Player* p) { return p->loaded ? p->playback.status() : 0; }

}  // extern "C"
