// The language as the language server knows it, for the page's editor: the
// dot commands and switches with their meanings (completion, hovers), and
// the server's reading of a score, one letter a byte (the page's
// highlighting is checked against it).
#include <emscripten/emscripten.h>

#include <span>
#include <string>

#include "melo/lsp/score_outline.h"
#include "melo/lsp/score_words.h"
#include "modules/module_listing.h"
#include "out_buffer.h"

namespace {

std::string words_json(std::span<const melo::lsp::Word> words) {
    std::string j = "[";
    for (const melo::lsp::Word& w : words) {
        if (j.size() > 1) j += ",";
        j += "{\"name\":" + fm::json_string(std::string(w.name));
        j += ",\"summary\":" + fm::json_string(std::string(w.summary));
        j += ",\"meaning\":" + fm::json_string(std::string(w.meaning)) + "}";
    }
    return j + "]";
}

}  // namespace

extern "C" {

// {"dotCommands": [{name, summary, meaning}...], "switches": [...]}
EMSCRIPTEN_KEEPALIVE int mw_score_words() {
    web::set_out("{\"dotCommands\":" + words_json(melo::lsp::dot_commands()) +
                 ",\"switches\":" + words_json(melo::lsp::switches()) + "}");
    return 0;
}

// A letter for every byte of the text: what the server reads it as ('.'
// for blanks and anything else).
EMSCRIPTEN_KEEPALIVE int mw_outline_letters(const char* text, std::size_t size) {
    web::set_out(melo::lsp::outline_letters(std::string_view(text, size)));
    return 0;
}

}  // extern "C"
