/*
 * Charges each block's units to the service that gave it and takes them off again on release; a
 * move passes the charge on, so the service must outlive its blocks.
 */
#include "sys/memory.h"

#include <new>

namespace melodine {

MemBlock& MemBlock::operator=(MemBlock&& other) noexcept {
    if (this != &other) {
        // First, while units_ and owner_ still describe the old memory.
        release();
        data_ = std::move(other.data_);
        units_ = other.units_;
        owner_ = other.owner_;
        other.units_ = 0;
        other.owner_ = nullptr;
    }
    return *this;
}

void MemBlock::release() {
    if (data_ && owner_ != nullptr) owner_->used_units -= units_;
    data_.reset();
    units_ = 0;
    owner_ = nullptr;
}

MemBlock MemoryService::mem_alloc_units(uint32_t units) {
    MemBlock block;
    if (limit_units && used_units + units > *limit_units) return block;
    block.data_.reset(new (std::nothrow) uint8_t[static_cast<std::size_t>(units) * 16 + kSlack]());
    if (!block.data_) return block;
    block.units_ = units;
    block.owner_ = this;
    used_units += units;
    return block;
}

}  // namespace melodine
