// What `melo check` reports for one score: the compiler's diagnostics with
// the file's own line and column and the bar counted within its voice,
// then the hints. Printed in the form editors read (path:line:column:
// kind: text), or as JSON for tools.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "melo/score_compile.h"

namespace melo {

struct Finding {
    enum class Kind { error, warning, note };
    Kind kind = Kind::error;
    uint32_t line = 0;          // in the file; 0 for none
    uint32_t column = 0;        // in characters; 0 for none
    std::optional<int> number;  // 6100 to 6120, not for notes
    std::optional<int> bar;     // within the voice, from the start
    std::optional<int> voice;   // 0 for M1
    std::string hint;           // a note's rule: "bar-length", ...
    std::string text;
    std::string fix_title;  // a note's suggested change, when it has one
    std::vector<melodine::TextEdit> fix;
};

struct FindingCounts {
    int errors = 0, warnings = 0, notes = 0;
    void add(const FindingCounts& c) {
        errors += c.errors;
        warnings += c.warnings;
        notes += c.notes;
    }
};

// Hands each finding of the score to `take` in turn, the diagnostics in
// the order they were reported, then the hints; returns their counts.
// One at a time: a score with a finding on every line holds no list of them.
FindingCounts for_each_finding(const CompiledScore& score, const std::function<void(const Finding&)>& take);
// The counts alone.
FindingCounts count_findings(const CompiledScore& score);

const char* kind_name(Finding::Kind kind);
// "path:line:column: error: text [6110]", without a newline.
std::string format_finding(const std::string& path, const Finding& f);

// Prints every finding on standard error as it comes; returns their counts.
FindingCounts print_findings(const std::string& path, const CompiledScore& score);

// For a command that makes something of the score: compiles it and prints
// its findings; false, with the reason on standard error, when it cannot be
// read or has errors (`not_made` says what is not made, as "no roll drawn"),
// or when `output` (none when empty) names the score itself.
bool compile_for_output(const std::string& path, CompiledScore& score, const char* not_made,
                        const std::string& output = {});

}  // namespace melo
