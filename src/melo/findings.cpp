#include "melo/findings.h"

#include <cstdio>

#include "melo/output_file.h"

namespace melo {

std::vector<Finding> score_findings(const CompiledScore& score) {
    std::vector<Finding> out;
    for (const melodine::Diagnostic& d : score.result.diagnostics) {
        Finding f;
        f.kind = d.severity == melodine::Severity::error ? Finding::Kind::error : Finding::Kind::warning;
        f.line = d.place.line;
        f.column = d.place.column;
        f.number = d.number;
        f.bar = d.voice_bar;
        f.voice = d.voice;
        f.text = melodine::message_in_voice(d);
        out.push_back(std::move(f));
    }
    for (const melodine::Hint& h : score.result.hints) {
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

FindingCounts print_findings(const std::string& path, const std::vector<Finding>& findings) {
    for (const Finding& f : findings) std::fprintf(stderr, "%s\n", format_finding(path, f).c_str());
    return count_findings(findings);
}

bool compile_for_output(const std::string& path, CompiledScore& score, const char* not_made,
                        const std::string& output) {
    std::string error;
    if ((!output.empty() && output_is_input(path, output, "score", error)) ||
        !compile_score_file(path, score, error)) {
        std::fprintf(stderr, "melo: %s\n", error.c_str());
        return false;
    }
    print_findings(score.path, score_findings(score));
    if (score.result.has_errors() || !score.result.module) {
        std::fprintf(stderr, "melo: %s: errors; %s\n", score.path.c_str(), not_made);
        return false;
    }
    return true;
}

}  // namespace melo
