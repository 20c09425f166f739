#include "melo/lsp/document.h"

#include <algorithm>

#include "melo/lsp/file_uri.h"

namespace melo::lsp {

Document::Document(std::string uri, std::string text, int64_t version, PositionEncoding encoding)
    : uri_(std::move(uri)), path_(path_from_uri(uri_)), encoding_(encoding) {
    replace(std::move(text), version);
}

void Document::replace(std::string text, int64_t version) {
    // The last analysis stays for the start the texts share, where a score
    // has its music analysed (a hover there while the new text compiles);
    // what else was worked out from the old text goes before the new is read.
    if (text.size() > kMaxFullAnalysisBytes) previous_.reset();
    if (analysis_ != nullptr && text.size() <= kMaxFullAnalysisBytes) {
        previous_ = std::move(analysis_);
        unchanged_bytes_ = text_->size();
    }
    if (previous_ != nullptr) {
        const std::size_t n = std::min({unchanged_bytes_, text.size(), text_->size()});
        const auto end = text.begin() + static_cast<std::ptrdiff_t>(n);
        unchanged_bytes_ =
            static_cast<std::size_t>(std::mismatch(text.begin(), end, text_->begin()).first - text.begin());
    }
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
    if (outline_ || text_->size() <= kMaxOutlineForAPlaceBytes) return outline();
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
