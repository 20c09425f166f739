#include "melo/lsp/diagnostics.h"

#include <algorithm>

namespace melo::lsp {

namespace {

constexpr int kSeverityError = 1;
constexpr int kSeverityWarning = 2;
constexpr int kSeverityInformation = 3;

// An editor cannot show more to any use, and a score of megabytes can
// draw hundreds of thousands.
constexpr std::size_t kMaxShown = 1000;

// The character at a file place, or the compiler's whole line when the
// place has no column; the document's start for a diagnostic of no line.
Range place(const Document& document, const melodine::FilePlace& at, uint32_t compiler_line) {
    const melodine::ScorePlaces& places = *document.analysis()->result.places;
    if (at.line == 0) return {};
    if (at.column == 0) {
        if (const std::optional<melodine::SourceLine> l = places.line(compiler_line))
            return document.range_of(l->start, l->end);
        return document.range_of(at.offset, at.offset);
    }
    const std::size_t end = std::min(at.offset + places.character_bytes(at.offset), places.text().size());
    const bool at_break = at.offset >= places.text().size() || places.text()[at.offset] == '\n' ||
                          places.text()[at.offset] == '\r';
    return document.range_of(at.offset, at_break ? at.offset : end);
}

// The voice and its bar, for clients that act on them (a code action).
Json place_data(std::optional<int> voice, std::optional<int> bar, const char* hint) {
    Json data = Json::object();
    if (voice) data["voice"] = "M" + std::to_string(*voice + 1);
    if (bar) data["bar"] = *bar;
    if (*hint != '\0') data["hint"] = hint;
    return data;
}

}  // namespace

Json hint_diagnostic(const Document& document, const melodine::Hint& hint) {
    return {{"range", to_json(place(document, hint.place, hint.line))},
            {"severity", kSeverityInformation},
            {"code", melodine::hint_name(hint.kind)},
            {"source", "melo check"},
            {"message", hint.text},
            {"data", place_data(hint.voice, hint.bar, melodine::hint_name(hint.kind))}};
}

Json diagnostics_params(const Document& document) {
    Json list = Json::array();
    const Analysis& analysis = *document.analysis();
    // Those past the shown are counted, not made.
    for (const melodine::Diagnostic& d : analysis.result.diagnostics) {
        if (list.size() == kMaxShown) break;
        list.push_back(
            {{"range", to_json(place(document, d.place, d.line))},
             {"severity", d.severity == melodine::Severity::error ? kSeverityError : kSeverityWarning},
             {"code", d.number},
             {"source", "melodine"},
             {"message", melodine::message_in_voice(d)},
             {"data", place_data(d.voice, d.voice_bar, "")}});
    }
    for (const melodine::Hint& h : analysis.result.hints) {
        if (list.size() == kMaxShown) break;
        list.push_back(hint_diagnostic(document, h));
    }
    const std::size_t all = analysis.result.diagnostics.size() + analysis.result.hints.size();
    if (all > kMaxShown) {
        const std::size_t more = all - kMaxShown;
        list.push_back(
            {{"range", to_json(Range{})},
             {"severity", kSeverityInformation},
             {"source", "melodine"},
             {"message", std::to_string(more) + " more diagnostics not shown; melodine prints them all"}});
    }
    return {{"uri", document.uri()}, {"version", document.version()}, {"diagnostics", std::move(list)}};
}

}  // namespace melo::lsp
