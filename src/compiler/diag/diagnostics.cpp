#include "compiler/diag/diagnostics.h"

#include <cstdarg>
#include <cstdio>

#include "compiler/job.h"

namespace melodine {
namespace {

constexpr const char* kErrorTexts[] = {
    "%s : open file failed",
    "%s : read file failed",
    "%s : write file failed",
    "%s : create file failed",
    "memory allocation failed",
    "voice header %s : invalid",
    "unknown score line",
    "%s : parameter missing",
    "viuce %s : invalid",
    "voice %d : no free channel",
    "'%c' : unknown character",
    "'%c' : no note before it",
    "'%c' : no note after it",
    "']' : missing",
    "invalid time signature",
    "%s : not in M1",
    "%s : unknown control switch",
    "%s : too many instrument",
    "%s : disk full while writing",
    "ORKPLAY not installed",
    "%s : invalid mode",
};

constexpr const char* kWarningTexts[] = {
    "line too long",
    "\".%s\" : unknown",
    "invalid key",
    "invalid tempo",
    "invalid tick",
    "channel %s : invalid",
    "voice %s : not used",
    "wrong timing value",
    "octave too low",
    "octave too high",
    "%s : invalid velocity",
    "%s : invalid marker",
    "%s : invalid maximum instrument",
    "tie not following a note char",
    "%s : invalid side",  // the table's own 14th entry has no text
};

void print(Job& job, bool error, int number, unsigned line, const char* text, va_list args) {
    FILE* out = job.out;
    const char* base = job.score_base_name.c_str();
    if (line != 0)
        std::fprintf(out, error ? "%s(%u): error 61%02d: " : "%s(%u) : warning 61%02d: ", base, line, number);
    else
        std::fprintf(out, error ? "%s: error 61%02d: " : "%s : warning 61%02d: ", base, number);
    std::vfprintf(out, text, args);
    if (job.current_voice != nullptr) std::fprintf(out, " (bar %d)", job.current_voice->bar_number);
    std::fputs(".\n", out);
}

}  // namespace

const char* error_text(int number) { return kErrorTexts[number]; }
const char* warning_text(int number) { return kWarningTexts[number]; }

void report_error(Job& job, int number, unsigned line, ...) {
    job.error_flag = 1;
    va_list args;
    va_start(args, line);
    print(job, true, number, line, kErrorTexts[number], args);
    va_end(args);
}

void report_warning(Job& job, int number, unsigned line, ...) {
    va_list args;
    va_start(args, line);
    print(job, false, number, line, kWarningTexts[number], args);
    va_end(args);
}

}  // namespace melodine
