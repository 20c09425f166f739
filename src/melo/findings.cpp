/*
 * Brings the compiler's diagnostics and hints into one form, Finding, and passes them one by one
 * to a callback. Printing is such a callback, which formats each finding and writes it to standard
 * error. compile_for_output joins the steps for commands that produce a file: check the output
 * path, compile, print the findings, then decide whether there is a module to go on with.
 */
#include "melo/findings.h"

#include <cstdio>

#include "melo/output_file.h"

namespace melo {

namespace {

Finding diagnostic_finding(const melodine::Diagnostic& d) {
    Finding f;
    f.kind = d.severity == melodine::Severity::error ? Finding::Kind::error : Finding::Kind::warning;
    f.line = d.place.line;
    f.column = d.place.column;
    f.number = d.number;
    f.bar = d.voice_bar;
    f.voice = d.voice;
    f.text = melodine::message_in_voice(d);
    return f;
}

// The number stays unset, so format_finding adds no bracket after a hint's text.
Finding hint_finding(const melodine::Hint& h) {
    Finding f;
    f.kind = Finding::Kind::note;
    f.line = h.place.line;
    f.column = h.place.column;
    f.bar = h.bar;
    f.voice = h.voice;
    f.hint = melodine::hint_name(h.kind);
    f.text = h.text;
    f.fix_title = h.fix_title;
    f.fix = h.fix;
    return f;
}

}  // namespace

FindingCounts for_each_finding(const CompiledScore& score, const std::function<void(const Finding&)>& take) {
    for (const melodine::Diagnostic& d : score.result.diagnostics) take(diagnostic_finding(d));
    for (const melodine::Hint& h : score.result.hints) take(hint_finding(h));
    // Counted from the score in a second pass, so `take` has no part in the totals.
    return count_findings(score);
}

FindingCounts count_findings(const CompiledScore& score) {
    FindingCounts c;
    // The conditional yields the counter itself, not a copy, so the increment lands in `c`.
    for (const melodine::Diagnostic& d : score.result.diagnostics)
        ++(d.severity == melodine::Severity::error ? c.errors : c.warnings);
    c.notes = static_cast<int>(score.result.hints.size());
    return c;
}

const char* kind_name(Finding::Kind kind) {
    switch (kind) {
        case Finding::Kind::error: return "error";
        case Finding::Kind::warning: return "warning";
        case Finding::Kind::note: return "note";
    }
    // Reached only by a value outside the enumeration.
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

FindingCounts print_findings(const std::string& path, const CompiledScore& score) {
    return for_each_finding(
        score, [&](const Finding& f) { std::fprintf(stderr, "%s\n", format_finding(path, f).c_str()); });
}

bool compile_for_output(const std::string& path, CompiledScore& score, const char* not_made,
                        const std::string& output) {
    std::string error;
    // The output path is checked first, so a score that would be overwritten is not even compiled.
    // Whichever test fails has its reason printed from `error`.
    if ((!output.empty() && output_is_input(path, output, "score", error)) ||
        !compile_score_file(path, score, error)) {
        std::fprintf(stderr, "melo: %s\n", error.c_str());
        return false;
    }
    // Printed before the result is judged, so warnings and hints appear on success too, and errors
    // stand above the closing message.
    print_findings(score.path, score);
    // A missing module stops the command even when no error was reported, so after true the caller
    // can rely on having one.
    if (score.result.has_errors() || !score.result.module) {
        std::fprintf(stderr, "melo: %s: errors; %s\n", score.path.c_str(), not_made);
        return false;
    }
    return true;
}

}  // namespace melo
