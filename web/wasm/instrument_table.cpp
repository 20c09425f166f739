/*
 * Keeps each instrument's bytes in one map that lives as long as the program, filled by the page
 * and read by the compiler through find_instrument. Both sides pass names through key(), so
 * "instruments/Piano.tmb" finds what was added as "PIANO.TMB".
 */
#include "instrument_table.h"

#include <emscripten/emscripten.h>

#include <cctype>
#include <map>

namespace web {

namespace {

std::map<std::string, std::vector<uint8_t>>& table() {
    static std::map<std::string, std::vector<uint8_t>> instruments;
    return instruments;
}

std::string key(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // toupper is undefined for negative values other than EOF, so a byte above 127 must become
    // unsigned first.
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

}  // namespace

void add_instrument(const std::string& file_name, std::vector<uint8_t> bytes) {
    table()[key(file_name)] = std::move(bytes);
}

std::optional<std::vector<uint8_t>> find_instrument(const std::string& path) {
    const auto it = table().find(key(path));
    if (it == table().end()) return std::nullopt;
    return it->second;
}

}  // namespace web

extern "C" EMSCRIPTEN_KEEPALIVE void mw_instrument_add(const char* name, std::size_t name_size,
                                                       const uint8_t* data, std::size_t size) {
    web::add_instrument(std::string(name, name_size), std::vector<uint8_t>(data, data + size));
}
