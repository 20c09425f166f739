#include "melo/lsp/document.h"

#include "melo/lsp/file_uri.h"

namespace melo::lsp {

Document::Document(std::string uri, std::string text, int64_t version, PositionEncoding encoding)
    : uri_(std::move(uri)), path_(path_from_uri(uri_)), encoding_(encoding) {
    replace(std::move(text), version);
}

void Document::replace(std::string text, int64_t version) {
    // What was worked out from the old text goes before the new is read.
    analysis_.reset();
    outline_.reset();
    window_.reset();
    lines_ = LineIndex();
    text_ = std::make_shared<const std::string>(std::move(text));
    version_ = version;
    lines_ = LineIndex(*text_, encoding_);
}

const ScoreOutline& Document::outline() const {
    if (!outline_) outline_ = std::make_unique<ScoreOutline>(outline_score(*text_, lines_));
    return *outline_;
}

namespace {

// Lines of a large score's window on each side of the one asked about.
constexpr std::size_t kWindowLines = 64;

}  // namespace

const ScoreOutline& Document::outline_near(uint32_t line) const {
    if (text_->size() <= kMaxWholeOutlineBytes) return outline();
    const std::size_t first = line < kWindowLines ? 0 : line - kWindowLines;
    if (!window_ || window_first_ != first) {
        window_ =
            std::make_unique<ScoreOutline>(outline_lines(*text_, lines_, first, line + kWindowLines + 1));
        window_first_ = first;
    }
    return *window_;
}

void Document::visit_lines(const std::function<bool(const OutlineLine&)>& visit) const {
    if (text_->size() > kMaxWholeOutlineBytes) {
        visit_outline_lines(*text_, lines_, visit);
        return;
    }
    for (const OutlineLine& line : outline().lines)
        if (!visit(line)) return;
}

}  // namespace melo::lsp
