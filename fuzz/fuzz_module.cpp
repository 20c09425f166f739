// libFuzzer target: arbitrary bytes as a module, read and played.
#include <cstddef>
#include <cstdint>

#include "module_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    melodine::fuzzing::play_module_bytes(data, size);
    return 0;
}
