#include "melo/lsp/document.h"

#include <algorithm>
#include <cstring>

#include "melo/lsp/file_uri.h"

namespace melo::lsp {

Document::Document(std::string uri, std::string text, int64_t version, PositionEncoding encoding)
    : uri_(std::move(uri)), path_(path_from_uri(uri_)), encoding_(encoding) {
    replace(std::move(text), version);
}

namespace {

// How many of the first `n` bytes two texts share: compared a block at a
// time by the library, then a byte at a time in the block that differs.
std::size_t common_start(const std::string& a, const std::string& b, std::size_t n) {
    constexpr std::size_t kBlock = 4096;
    std::size_t at = 0;
    while (at + kBlock <= n && std::memcmp(a.data() + at, b.data() + at, kBlock) == 0) at += kBlock;
    const auto end = a.begin() + static_cast<std::ptrdiff_t>(n);
    return static_cast<std::size_t>(std::mismatch(a.begin() + static_cast<std::ptrdiff_t>(at), end,
                                                  b.begin() + static_cast<std::ptrdiff_t>(at))
                                        .first -
                                    a.begin());
}

}  // namespace

void Document::replace(std::string text, int64_t version) {
    // The last analysis stays for the start the texts share, where a score
    // has its music analysed (a hover there while the new text compiles);
    // what else was worked out from the old text goes before the new is read.
    if (text.size() > kMaxFullAnalysisBytes) previous_.reset();
    if (analysis_ != nullptr && text.size() <= kMaxFullAnalysisBytes) {
        previous_ = std::move(analysis_);
        unchanged_bytes_ = text_->size();
    }
    if (previous_ != nullptr)
        unchanged_bytes_ =
            common_start(text, *text_, std::min({unchanged_bytes_, text.size(), text_->size()}));
    analysis_.reset();
    outline_.reset();
    window_.reset();
    lines_.reset();
    text_ = std::make_shared<const std::string>(std::move(text));
    version_ = version;
}

bool Document::add_notes(std::unique_ptr<Analysis>& whole) {
    for (std::unique_ptr<Analysis>* waiting : {&analysis_, &previous_}) {
        if (*waiting == nullptr || !(*waiting)->notes_pending || !same_text(**waiting, *whole)) continue;
        std::swap(*waiting, whole);
        return true;
    }
    return false;
}

void Document::notes_failed(const std::shared_ptr<const std::string>& text) {
    for (Analysis* waiting : {analysis_.get(), previous_.get()})
        if (waiting != nullptr && waiting->text == text) waiting->notes_pending = false;
}

const ScoreOutline& Document::outline() const {
    if (!outline_) outline_ = std::make_unique<ScoreOutline>(outline_score(*text_, lines()));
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
            std::make_unique<ScoreOutline>(outline_lines(*text_, lines(), first, line + kWindowLines + 1));
        window_first_ = first;
    }
    return *window_;
}

void Document::visit_lines(const std::function<bool(const OutlineLine&)>& visit) const {
    if (text_->size() > kMaxWholeOutlineBytes) {
        visit_outline_lines(*text_, lines(), visit);
        return;
    }
    for (const OutlineLine& line : outline().lines)
        if (!visit(line)) return;
}

}  // namespace melo::lsp
