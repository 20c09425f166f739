// The run's messages and its error state, in one place: every stage is
// given the reporter and tells it where each diagnostic belongs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace melodine {

class CompileObserver;

struct Reporter {
    explicit Reporter(FILE* output) : out(output) {}

    FILE* out;                                 // every message
    std::string file_name;                     // the score's name without directory, as diagnostics print it
    int16_t message_level = 1;                 // /M0 quiet, /M1 progress, /M2 detail
    uint16_t error_flag = 0;                   // set by the first error; the run fails
    CompileObserver* observer = nullptr;       // the compile API's, else none
    CompileObserver* note_observer = nullptr;  // the same, when it wants every note

    bool level_on() const { return message_level != 0; }
    bool level_detail() const { return message_level > 1; }
    bool failed() const { return error_flag != 0; }
};

}  // namespace melodine
