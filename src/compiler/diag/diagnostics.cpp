/*
 * Turns a number, a place and variadic arguments into one printed line and, when an observer is
 * set, a structured record of the same message. report_error and report_warning look up the text
 * and share print, which writes prefix, message and final full stop to the reporter's stream. Only
 * the error path sets error_flag. Errors and warnings share the 61nn range, so number 7 prints as
 * 6107 in both, and the word before it tells them apart.
 */
#include "compiler/diag/diagnostics.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/diag/reporter.h"
#include "compiler/interpret/voices.h"
#include "compiler/observer.h"

namespace melodine {
namespace {

// Indexed by ErrorNumber, so the order matters; a text's conversions also fix the argument types
// its callers must pass.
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

// The arguments as text, in the order the message's conversions take them.
std::vector<std::string> arguments_of(const char* text, va_list args) {
    std::vector<std::string> out;
    // p + 2 steps over a bare two-character conversion; a width, a flag or %% in a text would end
    // the loop at the break. A char arrives promoted to int, hence va_arg with int.
    for (const char* p = std::strchr(text, '%'); p != nullptr; p = std::strchr(p + 2, '%')) {
        if (p[1] == 's')
            out.emplace_back(va_arg(args, const char*));
        else if (p[1] == 'c')
            out.emplace_back(1, static_cast<char>(va_arg(args, int)));
        else if (p[1] == 'd')
            out.push_back(std::to_string(va_arg(args, int)));
        else
            break;
    }
    return out;
}

void print(Reporter& report, bool error, int number, Where where, const char* text, va_list args) {
    const unsigned line = where.line;
    // The 40 bytes cover everything after the name: at most 29 characters, for a warning with a
    // ten-digit line and a two-digit number, plus the NUL.
    std::string prefix(report.file_name.size() + 40, '\0');
    const char* base = report.file_name.c_str();
    const int p = line != 0
                      ? std::snprintf(prefix.data(), prefix.size(),
                                      error ? "%s(%u): error 61%02d: " : "%s(%u) : warning 61%02d: ", base,
                                      line, number)
                      : std::snprintf(prefix.data(), prefix.size(),
                                      error ? "%s: error 61%02d: " : "%s : warning 61%02d: ", base, number);
    prefix.resize(static_cast<std::size_t>(p));
    // vsnprintf uses up the list it is given, so measuring and formatting each work on a copy, and
    // args stays unread for arguments_of.
    va_list measure;
    va_copy(measure, args);
    // The callers' va_start has set `args` up; the analyzer cannot see it.
    const int n = std::vsnprintf(nullptr, 0, text, measure);  // NOLINT(clang-analyzer-valist.Uninitialized)
    va_end(measure);
    // One byte more than measured holds the NUL, which pop_back removes; a failed measurement
    // leaves an empty message.
    std::string message(static_cast<std::size_t>(n < 0 ? 0 : n) + 1, '\0');
    va_list copy;
    va_copy(copy, args);
    std::vsnprintf(message.data(), message.size(), text, copy);
    va_end(copy);
    message.pop_back();
    if (where.voice != nullptr) message += " (bar " + std::to_string(where.voice->bar_number) + ")";
    // Written by size: a "%c" of a NUL byte is part of the message.
    std::fwrite(prefix.data(), 1, prefix.size(), report.out);
    std::fwrite(message.data(), 1, message.size(), report.out);
    std::fputs(".\n", report.out);
    if (report.observer != nullptr) {
        RaisedDiagnostic d;
        d.error = error;
        d.number = number;
        d.line = line;
        d.voice = where.voice;
        d.arguments = arguments_of(text, args);
        // Has to be built before the next line moves message away.
        d.text = prefix + message + ".";
        d.message = std::move(message);
        report.observer->diagnostic(d);
    }
}

}  // namespace

const char* error_text(int number) { return kErrorTexts[number]; }
const char* warning_text(int number) { return kWarningTexts[number]; }

// number is an int because va_start needs a last named parameter whose type the default promotions
// leave unchanged.
void report_error(Reporter& report, Where where, int number, ...) {
    report.error_flag = 1;
    va_list args;
    va_start(args, number);
    print(report, true, number, where, kErrorTexts[number], args);
    va_end(args);
}

void report_warning(Reporter& report, Where where, int number, ...) {
    va_list args;
    va_start(args, number);
    print(report, false, number, where, kWarningTexts[number], args);
    va_end(args);
}

}  // namespace melodine
