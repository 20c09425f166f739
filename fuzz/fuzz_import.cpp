// libFuzzer target: arbitrary bytes as a MIDI file, through melo import.
#include <cstddef>
#include <cstdint>

#include "import_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    melodine::fuzzing::import_one(data, size);
    return 0;
}
