// An open score: its text as the editor holds it, and what was worked out
// from that text, each piece made when first asked for after a change.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "melo/lsp/analysis.h"
#include "melo/lsp/score_outline.h"
#include "melo/lsp/text_positions.h"

namespace melo::lsp {

class Document {
public:
    Document(std::string uri, std::string text, int64_t version, PositionEncoding encoding);

    void replace(std::string text, int64_t version);

    const std::string& uri() const { return uri_; }
    const std::string& text() const { return text_; }
    int64_t version() const { return version_; }
    const std::optional<std::string>& path() const { return path_; }
    const LineIndex& lines() const { return lines_; }
    const ScoreOutline& outline() const;

    const Analysis* analysis() const { return analysis_.get(); }
    void set_analysis(std::unique_ptr<Analysis> analysis) { analysis_ = std::move(analysis); }
    bool analysed() const { return analysis_ != nullptr; }

    Range range_of(std::size_t start, std::size_t end) const {
        return {lines_.position_of(start), lines_.position_of(end)};
    }

private:
    std::string uri_;
    std::optional<std::string> path_;
    std::string text_;
    int64_t version_ = 0;
    PositionEncoding encoding_;
    LineIndex lines_;
    mutable std::unique_ptr<ScoreOutline> outline_;
    std::unique_ptr<Analysis> analysis_;
};

}  // namespace melo::lsp
