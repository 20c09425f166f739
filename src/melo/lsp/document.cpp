/*
 * Keeps an open score's text and what is derived from it in step: replace rebuilds the line index
 * at once and drops the outline and the analysis, and outline() makes its part again when next
 * asked.
 */
#include "melo/lsp/document.h"

#include "melo/lsp/file_uri.h"

namespace melo::lsp {

Document::Document(std::string uri, std::string text, int64_t version, PositionEncoding encoding)
    : uri_(std::move(uri)), path_(path_from_uri(uri_)), encoding_(encoding) {
    replace(std::move(text), version);
}

void Document::replace(std::string text, int64_t version) {
    text_ = std::move(text);
    version_ = version;
    lines_ = LineIndex(text_, encoding_);
    outline_.reset();
    analysis_.reset();
}

const ScoreOutline& Document::outline() const {
    if (!outline_) outline_ = std::make_unique<ScoreOutline>(outline_score(text_, lines_));
    return *outline_;
}

}  // namespace melo::lsp
