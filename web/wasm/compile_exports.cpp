// The compiler for the page: a score in, the diagnostics and the music as
// JSON in the out buffer, the module's bytes kept beside it.
#include <emscripten/emscripten.h>

#include <cctype>
#include <initializer_list>
#include <string>
#include <vector>

#include "compiler/compile.h"
#include "instrument_table.h"
#include "modules/module_listing.h"
#include "last_compile.h"
#include "out_buffer.h"

namespace {

std::vector<uint8_t>& last_module() {
    static std::vector<uint8_t> bytes;
    return bytes;
}

template <typename T>
std::string optional_number(const std::optional<T>& v) {
    return v ? std::to_string(*v) : "null";
}

std::string diagnostic_json(const melodine::Diagnostic& d) {
    std::string j = "{\"number\":" + std::to_string(d.number);
    j += ",\"severity\":\"";
    j += d.severity == melodine::Severity::error ? "error" : "warning";
    j += "\",\"line\":" + std::to_string(d.line);
    j += ",\"bar\":" + optional_number(d.bar);
    j += ",\"column\":" + optional_number(d.column);
    j += ",\"text\":" + fm::json_string(d.text);
    j += ",\"message\":" + fm::json_string(d.message) + "}";
    return j;
}

// A note as [voice, channel, line, column, start, length, pitch, velocity]:
// a long piece has thousands, and the page reads them after every edit.
std::string note_json(const melodine::ScoreNote& n) {
    std::string j = "[" + std::to_string(n.voice);
    for (const uint64_t v : {uint64_t{n.channel}, uint64_t{n.line}, uint64_t{n.column}, n.start,
                             uint64_t{n.length}, uint64_t{n.pitch}, uint64_t{n.velocity}})
        j += "," + std::to_string(v);
    return j + "]";
}

// The tempo map, for turning score units into seconds: [time, beats per minute].
std::string tempos_json(const melodine::ScoreMusic& m) {
    std::string j = "[[0," + std::to_string(m.tempo) + "]";
    for (const melodine::ScoreChange& c : m.changes)
        if (c.kind == melodine::ScoreChange::Kind::tempo)
            j += ",[" + std::to_string(c.time) + "," + std::to_string(c.value) + "]";
    return j + "]";
}

// The instruments' names in bank order, as the program changes number them.
std::string instruments_json(const melodine::ScoreMusic& m) {
    std::vector<std::string> names;
    for (const melodine::ScoreChange& c : m.changes) {
        if (c.kind != melodine::ScoreChange::Kind::instrument || c.value < 1) continue;
        if (names.size() < static_cast<std::size_t>(c.value)) names.resize(static_cast<std::size_t>(c.value));
        std::string name = c.text.substr(c.text.find_last_of("\\/:") + 1);
        name = name.substr(0, name.rfind('.'));
        for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        names[static_cast<std::size_t>(c.value - 1)] = name;
    }
    std::string j = "[";
    for (std::size_t i = 0; i < names.size(); ++i) j += (i > 0 ? "," : "") + fm::json_string(names[i]);
    return j + "]";
}

template <typename T, typename F>
std::string list_json(const std::vector<T>& items, F item_json) {
    std::string j = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) j += ",";
        j += item_json(items[i]);
    }
    return j + "]";
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE int mw_compile(const char* score, std::size_t score_size, const char* name,
                                    std::size_t name_size) {
    melodine::CompileInput input;
    input.score = std::string_view(score, score_size);
    input.name = std::string(name, name_size);
    input.instruments = web::find_instrument;
    const melodine::CompileResult result = melodine::compile(input);

    last_module() = result.module.value_or(std::vector<uint8_t>{});
    web::keep_music(result.music);
    std::string j = "{\"exitStatus\":" + std::to_string(result.exit_status);
    j += ",\"hasModule\":";
    j += result.module ? "true" : "false";
    j += ",\"diagnostics\":" + list_json(result.diagnostics, diagnostic_json);
    j += ",\"notes\":" + list_json(result.music.notes, note_json);
    j += ",\"tickRate\":" + std::to_string(result.music.tick_rate);
    j += ",\"tempos\":" + tempos_json(result.music);
    j += ",\"instruments\":" + instruments_json(result.music);
    j += ",\"end\":" + std::to_string(result.music.end) + "}";
    web::set_out(j);
    return 0;
}

EMSCRIPTEN_KEEPALIVE const uint8_t* mw_compiled_module_data() { return last_module().data(); }
EMSCRIPTEN_KEEPALIVE std::size_t mw_compiled_module_size() { return last_module().size(); }

}  // extern "C"
