// A position in the line store: a block of the chain and a byte offset in it.
#pragma once

#include <cstdint>

namespace melodine {

struct LinePos {
    static constexpr uint32_t kNullBlock = UINT32_MAX;
    uint32_t block = kNullBlock;
    uint32_t offset = 0;

    bool is_null() const { return block == kNullBlock; }
    friend bool operator==(const LinePos&, const LinePos&) = default;
};

}  // namespace melodine
