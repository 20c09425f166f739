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

// The character at the compiler's line and column, or the whole line when
// no column is given; the document's start for a diagnostic of no line.
Range place(const Document& document, uint32_t line, std::optional<uint32_t> column) {
    const auto found = document.analysis()->lines.line(line);
    if (!found) {
        if (line == 0) return {};
        const std::size_t end = document.text().size();
        return document.range_of(end, end);
    }
    if (!column || *column == 0) return document.range_of(found->start, found->end);
    const std::string_view text = document.text();
    const std::size_t byte = std::min(found->start + *column - 1, found->end);
    if (byte == found->end) return document.range_of(byte, byte);
    // The compiler reads bytes: a byte inside a UTF-8 character stands for
    // the whole character.
    std::size_t at = byte;
    for (int back = 0; back < 3 && at > found->start && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
         ++back)
        --at;
    std::size_t end = std::min(at + utf8_sequence_length(static_cast<unsigned char>(text[at])), found->end);
    if (end <= byte) {
        at = byte;
        end = byte + 1;
    }
    return document.range_of(at, end);
}

}  // namespace

Json diagnostics_params(const Document& document) {
    Json list = Json::array();
    const Analysis& analysis = *document.analysis();
    for (const melodine::Diagnostic& d : analysis.result.diagnostics) {
        list.push_back(
            {{"range", to_json(place(document, d.line, d.column))},
             {"severity", d.severity == melodine::Severity::error ? kSeverityError : kSeverityWarning},
             {"code", d.number},
             {"source", "melodine"},
             {"message", d.message}});
    }
    for (const Hint& h : analysis.hints) {
        list.push_back({{"range", to_json(place(document, h.line,
                                                h.column == 0 ? std::nullopt : std::optional(h.column)))},
                        {"severity", kSeverityInformation},
                        {"source", "melo check"},
                        {"message", h.text}});
    }
    if (list.size() > kMaxShown) {
        const std::size_t more = list.size() - kMaxShown;
        list.erase(list.begin() + kMaxShown, list.end());
        list.push_back(
            {{"range", to_json(Range{})},
             {"severity", kSeverityInformation},
             {"source", "melodine"},
             {"message", std::to_string(more) + " more diagnostics not shown; melodine prints them all"}});
    }
    return {{"uri", document.uri()}, {"version", document.version()}, {"diagnostics", std::move(list)}};
}

}  // namespace melo::lsp
