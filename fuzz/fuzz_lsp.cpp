// libFuzzer target: arbitrary messages to the language server.
#include <cstddef>
#include <cstdint>

#include "lsp_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    melodine::fuzzing::serve_messages(data, size);
    return 0;
}
