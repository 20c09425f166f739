/*
 * Merges the compiler's diagnostics and the hints found in a score into one list of findings, then
 * formats, counts and prints them. score_findings builds the list, and the other functions work
 * from it without looking at the score again. compile_for_output joins compiling and printing for
 * callers that need a usable module.
 */
#include "melo/findings.h"

#include <algorithm>
#include <cstdio>

#include "melo/hints.h"
#include "melo/score_lines.h"

namespace melo {

namespace {

// The compiler's text, with its bar (counted within the line) replaced by
// the bar counted within the voice.
std::string diagnostic_text(const melodine::Diagnostic& d) {
    std::string text = d.message;
    if (d.bar) {
        // The suffix is removed only at the very end of the text. With bar 2 in the line, bar 18
        // in the voice and voice 0, "text (bar 2)" becomes "text (bar 18 of M1)".
        const std::string suffix = " (bar " + std::to_string(*d.bar) + ")";
        if (text.size() >= suffix.size() &&
            text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0)
            text.erase(text.size() - suffix.size());
    }
    if (d.voice_bar) {
        text += " (bar " + std::to_string(*d.voice_bar);
        if (d.voice) text += " of M" + std::to_string(*d.voice + 1);
        text += ")";
    }
    return text;
}

}  // namespace

// Diagnostics come first in the compiler's order, followed by the hints sorted by position; the
// two groups are not interleaved.
std::vector<Finding> score_findings(const CompiledScore& score) {
    const LineMap map(read_score_lines(score.bytes));
    std::vector<Finding> out;
    for (const melodine::Diagnostic& d : score.result.diagnostics) {
        Finding f;
        f.kind = d.severity == melodine::Severity::error ? Finding::Kind::error : Finding::Kind::warning;
        // Compiler positions are translated to the file's lines and columns, with 0 passed for a
        // missing column.
        map.to_file(d.line, d.column.value_or(0), f.line, f.column);
        f.number = d.number;
        f.bar = d.voice_bar;
        f.voice = d.voice;
        f.text = diagnostic_text(d);
        out.push_back(std::move(f));
    }
    std::vector<Hint> hints = find_hints(score.bytes, score.result);
    // A stable sort keeps hints at the same line and column in the order they were found.
    std::stable_sort(hints.begin(), hints.end(), [](const Hint& a, const Hint& b) {
        return a.line != b.line ? a.line < b.line : a.column < b.column;
    });
    for (const Hint& h : hints) {
        Finding f;
        f.kind = Finding::Kind::note;
        f.line = h.line;
        f.column = h.column;
        f.text = h.text;
        out.push_back(std::move(f));
    }
    return out;
}

const char* kind_name(Finding::Kind kind) {
    switch (kind) {
        case Finding::Kind::error: return "error";
        case Finding::Kind::warning: return "warning";
        case Finding::Kind::note: return "note";
    }
    // Reached only by a value outside the enumeration; the switch has no default, so compilers can
    // warn about a new kind left out.
    return "error";
}

std::string format_finding(const std::string& path, const Finding& f) {
    std::string s = path;
    if (f.line != 0) {
        s += ":" + std::to_string(f.line);
        if (f.column != 0) s += ":" + std::to_string(f.column);
    }
    s += ": ";
    s += kind_name(f.kind);
    s += ": " + f.text;
    if (f.number) s += " [" + std::to_string(*f.number) + "]";
    return s;
}

FindingCounts count_findings(const std::vector<Finding>& findings) {
    FindingCounts c;
    for (const Finding& f : findings) {
        switch (f.kind) {
            case Finding::Kind::error: ++c.errors; break;
            case Finding::Kind::warning: ++c.warnings; break;
            case Finding::Kind::note: ++c.notes; break;
        }
    }
    return c;
}

// Prints to standard error, which leaves standard output free for a command's own result.
FindingCounts print_findings(const std::string& path, const std::vector<Finding>& findings) {
    for (const Finding& f : findings) std::fprintf(stderr, "%s\n", format_finding(path, f).c_str());
    return count_findings(findings);
}

// On true, score.result.module is present and free of compile errors, so a caller may use it
// directly. On false the reason has already been printed; `not_made` ends that message by naming
// what the caller did not produce.
bool compile_for_output(const std::string& path, CompiledScore& score, const char* not_made) {
    std::string error;
    if (!compile_score_file(path, score, error)) {
        std::fprintf(stderr, "melo: %s\n", error.c_str());
        return false;
    }
    // Findings are printed on success too, so warnings and notes show even when the output is
    // made.
    print_findings(score.path, score_findings(score));
    if (score.result.has_errors() || !score.result.module) {
        std::fprintf(stderr, "melo: %s: errors; %s\n", score.path.c_str(), not_made);
        return false;
    }
    return true;
}

}  // namespace melo
