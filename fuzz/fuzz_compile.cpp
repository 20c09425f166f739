// libFuzzer target: the whole compile job on arbitrary bytes as the score.
#include <cstddef>
#include <cstdint>

#include "compile_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    melodine::fuzzing::compile_one(data, size);
    return 0;
}
