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

char letter(melo::lsp::TokenKind kind) {
    using K = melo::lsp::TokenKind;
    switch (kind) {
        case K::comment: return 'C';
        case K::dot_command: return 'D';
        case K::dot_parameter: return 'P';
        case K::voice_header: return 'H';
        case K::note: return 'N';
        case K::rest: return 'R';
        case K::accidental: return 'A';
        case K::octave: return 'O';
        case K::duration: return 'L';
        case K::tie: return 'I';
        case K::bar_line: return 'B';
        case K::bar_check: return 'K';
        case K::marker: return 'M';
        case K::switch_name: return 'S';
        case K::switch_value: return 'V';
        case K::bracket: return '.';
    }
    return '.';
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
    const std::string_view score(text, size);
    const melo::lsp::LineIndex lines(score, melo::lsp::PositionEncoding::utf8);
    const melo::lsp::ScoreOutline outline = melo::lsp::outline_score(score, lines);
    std::string letters(size, '.');
    for (const melo::lsp::Token& token : outline.tokens)
        for (std::size_t i = token.start; i < token.end && i < size; ++i)
            letters[i] = static_cast<unsigned char>(score[i]) <= ' ' ? '.' : letter(token.kind);
    web::set_out(letters);
    return 0;
}

}  // extern "C"
