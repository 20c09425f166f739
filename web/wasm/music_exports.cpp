// The last compile's music, kept for the exports that show it another way:
// packed for the staff's own WebAssembly.
#include <emscripten/emscripten.h>

#include <utility>

#include "last_compile.h"
#include "music_record.h"
#include "out_buffer.h"

namespace web {

namespace {

melodine::ScoreMusic& kept() {
    static melodine::ScoreMusic music;
    return music;
}

}  // namespace

void keep_music(melodine::ScoreMusic music) { kept() = std::move(music); }
const melodine::ScoreMusic& last_music() { return kept(); }

}  // namespace web

extern "C" {

EMSCRIPTEN_KEEPALIVE int mw_music_record() {
    web::set_out(web::pack_music(web::last_music()));
    return 0;
}

}  // extern "C"
