/*
 * Turns the analysis's hints that carry a fix into quick fixes for the range asked about. Each
 * hint is first made into its diagnostic, whose range decides whether the fix is offered and which
 * then travels inside the action.
 */
#include "melo/lsp/features/code_actions.h"

#include "melo/lsp/diagnostics.h"

namespace melo::lsp {

namespace {

bool before(Position a, Position b) {
    return a.line < b.line || (a.line == b.line && a.character < b.character);
}

// Ranges that touch count: a cursor just after a character asks for it.
bool meet(const Range& a, const Range& b) { return !before(a.end, b.start) && !before(b.end, a.start); }

}  // namespace

Json code_actions(const Document& document, const Range& range) {
    Json actions = Json::array();
    const Analysis* analysis = document.analysis();
    if (analysis == nullptr) return actions;
    for (const melodine::Hint& hint : analysis->result.hints) {
        if (hint.fix.empty()) continue;
        Json diagnostic = hint_diagnostic(document, hint);
        // Tested before the diagnostic is moved into the action below. An empty range at character
        // 5 meets a diagnostic over 2 to 5, since neither ends before the other starts.
        if (!meet(range_param(diagnostic), range)) continue;
        Json edits = Json::array();
        for (const melodine::TextEdit& e : hint.fix)
            edits.push_back(
                {{"range", to_json(document.range_of(e.from.offset, e.to.offset))}, {"newText", e.text}});
        actions.push_back({{"title", hint.fix_title},
                           {"kind", "quickfix"},
                           {"isPreferred", true},
                           {"diagnostics", Json::array({std::move(diagnostic)})},
                           {"edit", {{"changes", {{document.uri(), std::move(edits)}}}}}});
    }
    return actions;
}

}  // namespace melo::lsp
