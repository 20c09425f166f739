/*
 * Both set_out overloads replace one static vector, and the exports expose its pointer and size;
 * fetch both again after each set_out, since the storage may move.
 */
#include "out_buffer.h"

#include <emscripten/emscripten.h>

namespace web {

namespace {
std::vector<uint8_t>& buffer() {
    static std::vector<uint8_t> bytes;
    return bytes;
}
}  // namespace

void set_out(std::vector<uint8_t> bytes) { buffer() = std::move(bytes); }
void set_out(std::string_view text) { buffer().assign(text.begin(), text.end()); }

}  // namespace web

extern "C" {
EMSCRIPTEN_KEEPALIVE const uint8_t* mw_out_data() { return web::buffer().data(); }
EMSCRIPTEN_KEEPALIVE std::size_t mw_out_size() { return web::buffer().size(); }
}
