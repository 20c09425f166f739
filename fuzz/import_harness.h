// A MIDI file of arbitrary bytes through melo import's reader and the rest
// of the import: a damaged file must end in one line of error, a readable
// one in a score, never in a crash or a hang; and no file longer than the
// import's bound is worked on. Shared by the libFuzzer target and the
// regression test.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "importers/midi/midi_import.h"

namespace melodine::fuzzing {

[[noreturn]] inline void import_fail(const char* what, const std::string& detail = {}) {
    std::fprintf(stderr, "import harness: %s %s\n", what, detail.c_str());
    std::abort();
}

// Returns true when the bytes made a score.
inline bool import_one(const uint8_t* data, std::size_t size) {
    midi_import::ImportOptions options;
    options.fallback_title = "fuzz";
    // A few thousand quarters keep every input quick; the bound itself is
    // what is tried on the longer ones.
    options.max_quarters = 4000;
    midi_import::ImportResult result;
    std::string error;
    if (!midi_import::import_midi({data, size}, options, result, error)) {
        if (error.empty()) import_fail("failure without a message");
        if (error.find('\n') != std::string::npos) import_fail("message of several lines:", error);
        return false;
    }
    if (result.score.empty()) import_fail("an import without a score");
    (void)midi_import::format_report("fuzz.mid", result.report);
    return true;
}

}  // namespace melodine::fuzzing
