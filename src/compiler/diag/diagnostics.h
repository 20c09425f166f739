// Numbered errors and warnings in one fixed format: file, line, number,
// text, and the bar while a voice is being interpreted.
#pragma once

#include <cstdint>

namespace melodine {

struct Reporter;
struct VoiceState;

// Where a diagnostic is raised: the score line (0 for none) and, while a
// voice is interpreted, that voice, whose bar the message names.
struct Where {
    unsigned line = 0;
    const VoiceState* voice = nullptr;
};
inline Where at_line(unsigned line) { return {line, nullptr}; }

// Error numbers (printed as 61nn).
enum ErrorNumber : int {
    kErrOpenFile = 0,
    kErrReadFile = 1,
    kErrWriteFile = 2,
    kErrCreateFile = 3,
    kErrMemory = 4,
    kErrVoiceHeader = 5,
    kErrUnknownLine = 6,
    kErrParameterMissing = 7,
    kErrInvalidVoice = 8,
    kErrNoFreeChannel = 9,
    kErrUnknownCharacter = 10,
    kErrNoNoteBefore = 11,
    kErrNoNoteAfter = 12,
    kErrBracketMissing = 13,
    kErrTimeSignature = 14,
    kErrNotInM1 = 15,
    kErrUnknownSwitch = 16,
    kErrTooManyInstruments = 17,
    kErrDiskFull = 18,
    kErrNoDriver = 19,
    kErrInvalidMode = 20,
};

// Warning numbers (printed as 61nn).
enum WarningNumber : int {
    kWarnLineTooLong = 0,
    kWarnUnknownCommand = 1,
    kWarnInvalidKey = 2,
    kWarnInvalidTempo = 3,
    kWarnInvalidTick = 4,
    kWarnInvalidChannel = 5,
    kWarnVoiceNotUsed = 6,
    kWarnWrongTiming = 7,
    kWarnOctaveTooLow = 8,
    kWarnOctaveTooHigh = 9,
    kWarnInvalidVelocity = 10,
    kWarnInvalidMarker = 11,
    kWarnInvalidMaxInstrument = 12,
    kWarnTieNotAfterNote = 13,
    kWarnInvalidSide = 14,
};

// The message arguments follow the number: a const char* for "%s", an int for
// "%c" and "%d", as the number's text asks. Cold: the paths that lead
// here are the rare ones, and are laid out as such.
[[gnu::cold]] void report_error(Reporter& report, Where where, int number, ...);
[[gnu::cold]] void report_warning(Reporter& report, Where where, int number, ...);

const char* error_text(int number);
const char* warning_text(int number);

}  // namespace melodine
