// One compile of a document's text in memory, with what the features need
// to find their way from the compiler's lines and columns to the editor's.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "compiler/compile.h"
#include "melo/lsp/instrument_files.h"

namespace melo::lsp {

// The largest score whose music (each note, for hovers, and the hints) is
// worked out; a larger one gets its diagnostics only.
inline constexpr std::size_t kMaxFullAnalysisBytes = std::size_t{16} << 20;

struct Analysis {
    melodine::CompileResult result;
    // The music without its notes and changes, which a second compile of
    // the same text brings (the first is published without waiting for
    // them: they take about half its time). False when the music is whole,
    // or not worked out at all (a large score).
    bool notes_pending = false;
    // The text compiled, when shared with the caller (its notes compile
    // from it).
    std::shared_ptr<const std::string> text;

    // The note whose character stands at the compiler's line and column.
    const melodine::ScoreNote* note_at(uint32_t line, uint32_t column) const;
    // The byte offset of the '|' that ends the bar; SIZE_MAX for a last
    // bar without one. Only of a result with its places.
    std::size_t bar_end_offset(const melodine::ScoreBar& bar) const;

    // (place, note) sorted, made when first asked (while it holds fewer
    // pairs than there are notes): one block to build and to free, where a
    // hash map made at each change took a node a note.
    mutable std::vector<std::pair<uint64_t, std::size_t>> notes_by_place;

    // Each instrument path the compiler formed, with the file that answered.
    std::vector<std::pair<std::string, std::string>> instrument_files;
    std::vector<ReadInstrument> instruments;  // the files the compile read, in that order
};

struct AnalysisSettings {
    InstrumentPlaces places;
    std::optional<std::string> sound;  // the SOUND variable
    std::string score_name;            // the file name the diagnostics' text would give
};

// Which music a compile works out (up to kMaxFullAnalysisBytes).
enum class Music : uint8_t { whole, without_notes };

Analysis analyse(const std::string& text, const AnalysisSettings& settings);
// The same, the result's places sharing the text.
Analysis analyse(const std::shared_ptr<const std::string>& text, const AnalysisSettings& settings,
                 Music music = Music::whole);
// Whether the two analyses are of one text (the same buffer, shared).
inline bool same_text(const Analysis& a, const Analysis& b) { return a.text != nullptr && a.text == b.text; }

}  // namespace melo::lsp
