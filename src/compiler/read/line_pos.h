// A position in the line store: the byte itself, and the block of the chain
// that holds it (needed only to cross into the next block).
#pragma once

#include <cstdint>

namespace melodine {

struct LinePos {
    LinePos() = default;
    LinePos(const uint8_t* byte, uint32_t block_index) : at(byte), block(block_index) {}

    bool is_null() const { return at == nullptr; }
    friend bool operator==(const LinePos&, const LinePos&) = default;

    const uint8_t* at = nullptr;  // null: the end
    uint32_t block = 0;
};

}  // namespace melodine
