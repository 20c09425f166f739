/*
 * Lays out the whole score and answers with one edit over all of it, an empty list when nothing
 * differs, or an error when plays_the_same rejects the result.
 */
#include "melo/lsp/features/formatting.h"

#include "melo/fmt/score_format.h"

namespace melo::lsp {

Json formatting(const Document& document) {
    const std::string& text = document.text();
    const std::string formatted = format_score(text);
    if (formatted == text) return Json::array();
    if (!plays_the_same(text, formatted))
        throw RequestError{error_code::request_failed,
                           "the layout would change the music; nothing is changed"};
    return Json::array({{{"range", to_json(document.range_of(0, text.size()))}, {"newText", formatted}}});
}

}  // namespace melo::lsp
