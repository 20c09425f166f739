// An open score: its text as the editor holds it, and what was worked out
// from that text, each piece made when first asked for after a change.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "melo/lsp/analysis.h"
#include "melo/lsp/score_outline.h"
#include "melo/lsp/text_positions.h"

namespace melo::lsp {

// The largest score whose outline (a token every byte or two, a record a
// line) is held whole.
inline constexpr std::size_t kMaxWholeOutlineBytes = std::size_t{16} << 20;
// The largest score whose whole outline a request about one place makes
// (a few milliseconds); a larger one's request reads a window of lines
// about the place unless the whole outline is made already.
inline constexpr std::size_t kMaxOutlineForAPlaceBytes = std::size_t{1} << 20;

class Document {
public:
    Document(std::string uri, std::string text, int64_t version, PositionEncoding encoding);

    void replace(std::string text, int64_t version);

    const std::string& uri() const { return uri_; }
    const std::string& text() const { return *text_; }
    // The same text, kept by whoever holds it while the document changes
    // (a compile running on it): no copy of a large score.
    std::shared_ptr<const std::string> shared_text() const { return text_; }
    int64_t version() const { return version_; }
    const std::optional<std::string>& path() const { return path_; }
    // Made when first asked for after a change (the server asks while the
    // new text compiles).
    const LineIndex& lines() const {
        if (!lines_) lines_.emplace(*text_, encoding_);
        return *lines_;
    }
    // The whole score's outline, made when first asked: of a large score
    // (above kMaxWholeOutlineBytes), which it would take several times,
    // ask `outline_near` or `visit_lines`.
    const ScoreOutline& outline() const;
    // An outline that holds at least the lines about `line`: the whole
    // one, or a window of lines around it.
    const ScoreOutline& outline_near(uint32_t line) const;
    // Every line's outline in order (`visit` returns false to stop); a
    // large score's is read again each time, no more than a line held.
    void visit_lines(const std::function<bool(const OutlineLine&)>& visit) const;

    const Analysis* analysis() const { return analysis_.get(); }
    // Returns the analysis of an earlier text, for the caller to free once
    // the new one's diagnostics are out.
    std::unique_ptr<Analysis> set_analysis(std::unique_ptr<Analysis> analysis) {
        analysis_ = std::move(analysis);
        unchanged_bytes_ = 0;
        return std::move(previous_);
    }
    bool analysed() const { return analysis_ != nullptr; }
    // The analysis that was waiting for its notes (this text's, or the one
    // before's) takes `whole`'s place: false when none was of its text.
    bool add_notes(std::unique_ptr<Analysis>& whole);
    // The notes of `text`'s analysis will not come (their compile failed):
    // it answers as it is.
    void notes_failed(const std::shared_ptr<const std::string>& text);
    // Whether the analysis before stands in for a request about the text
    // before `end` (see previous_analysis_before).
    bool previous_stands_in_before(std::size_t end) const {
        return !analysed() && previous_ != nullptr && end < unchanged_bytes_;
    }
    const Analysis* previous_analysis() const { return previous_.get(); }

    // Until the new text's compile is in, the analysis of the text before
    // it (of a score whose music is analysed) stands in for a request
    // about the text's unchanged start (a position whose line ends before
    // `end`): it is the one whose diagnostics the editor shows, and its
    // places are the same there.
    class PreviousAnalysis {
    public:
        explicit PreviousAnalysis(Document* lent) : document_(lent) {
            if (document_ != nullptr) std::swap(document_->analysis_, document_->previous_);
        }
        ~PreviousAnalysis() {
            if (document_ != nullptr) std::swap(document_->analysis_, document_->previous_);
        }
        PreviousAnalysis(const PreviousAnalysis&) = delete;
        PreviousAnalysis& operator=(const PreviousAnalysis&) = delete;
        explicit operator bool() const { return document_ != nullptr; }

    private:
        Document* document_;
    };
    // `notes`: a request that reads the notes, which the analysis before
    // may be waiting for.
    PreviousAnalysis previous_analysis_before(std::size_t end, bool notes) {
        const bool usable = previous_stands_in_before(end) && !(notes && previous_->notes_pending);
        return PreviousAnalysis(usable ? this : nullptr);
    }

    Range range_of(std::size_t start, std::size_t end) const {
        return {lines().position_of(start), lines().position_of(end)};
    }

private:
    std::string uri_;
    std::optional<std::string> path_;
    std::shared_ptr<const std::string> text_;
    int64_t version_ = 0;
    PositionEncoding encoding_;
    mutable std::optional<LineIndex> lines_;
    mutable std::unique_ptr<ScoreOutline> outline_;
    mutable std::unique_ptr<ScoreOutline> window_;  // of a large score: lines from window_first_
    mutable std::size_t window_first_ = 0;
    std::unique_ptr<Analysis> analysis_;
    std::unique_ptr<Analysis> previous_;  // of an earlier text, while the current one has none
    std::size_t unchanged_bytes_ = 0;     // the text's start that is as previous_ read it
};

}  // namespace melo::lsp
