#include "platform/memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace melodine {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kRegionSize = 2 * kHugePage;
// Blocks up to this size (the line store's) may be carved from regions, once
// this much has gone into small blocks: a small score never touches a huge
// page, so its resident size stays small. A huge page may hold up to 2 MB
// more than the blocks in it need: from 6 MB of lines on, that is at most a
// third of what the lines hold.
constexpr std::size_t kLargestCarved = std::size_t{64} << 10;
constexpr uint64_t kCarveAfter = uint64_t{6} << 20;
// A job that knows early that its small blocks will come to at least this
// much (a score's lines take about the score's size) has them carved from
// its first block on: a huge page takes one page fault where 4 KB pages
// take 512. Below half a megabyte of score, the up to 2 MB that a huge page
// may hold beyond its blocks' needs would be most of the job's memory.
constexpr uint64_t kCarveFromStartAt = uint64_t{512} << 10;

}  // namespace

MemBlock& MemBlock::operator=(MemBlock&& other) noexcept {
    if (this != &other) {
        release();
        data_ = other.data_;
        units_ = other.units_;
        owner_ = other.owner_;
        region_ = other.region_;
        other.data_ = nullptr;
        other.units_ = 0;
        other.owner_ = nullptr;
        other.region_ = -1;
    }
    return *this;
}

void MemBlock::release() {
    if (data_ != nullptr) {
        owner_->used_units -= units_;
        if (region_ < 0)
            delete[] data_;
        else
            owner_->give_back(region_);
    }
    data_ = nullptr;
    units_ = 0;
    owner_ = nullptr;
    region_ = -1;
}

MemoryService::MemoryService() : carve_after_(kCarveAfter) {}

MemoryService::~MemoryService() {
    for (const Region& r : regions_)
        if (r.mapping != nullptr) ::munmap(r.mapping, r.mapped);
}

MemBlock MemoryService::mem_alloc_units(uint32_t units) {
    MemBlock block;
    if (limit_units && used_units + units > *limit_units) return block;
    const std::size_t bytes = static_cast<std::size_t>(units) * 16 + kSlack;
    if (bytes <= kLargestCarved) {
        if (small_bytes_ >= carve_after_) block.data_ = carve(bytes, block.region_);
        small_bytes_ += bytes;
    }
    if (block.data_ == nullptr) block.data_ = new (std::nothrow) uint8_t[bytes]();
    if (block.data_ == nullptr) return block;
    block.units_ = units;
    block.owner_ = this;
    used_units += units;
    return block;
}

void MemoryService::expect_small_blocks(uint64_t bytes) {
    if (bytes >= kCarveFromStartAt) carve_after_ = 0;
}

uint8_t* MemoryService::carve(std::size_t bytes, int& region) {
    bytes = (bytes + 63) & ~std::size_t{63};  // blocks start on cache lines
    if (regions_.empty() || regions_.back().mapping == nullptr ||
        regions_.back().used + bytes > kRegionSize) {
        // Mapped one huge page larger, to align the region to one.
        const std::size_t mapped = kRegionSize + kHugePage;
        void* mapping = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapping == MAP_FAILED) return nullptr;  // a block of its own, then
        Region r;
        r.mapping = static_cast<uint8_t*>(mapping);
        r.mapped = mapped;
        const auto start = reinterpret_cast<uintptr_t>(mapping);
        r.base = r.mapping + ((kHugePage - start % kHugePage) % kHugePage);
        ::madvise(r.base, kRegionSize, MADV_HUGEPAGE);  // a hint: without it, normal pages
        regions_.push_back(r);
    }
    Region& r = regions_.back();
    uint8_t* block = r.base + r.used;  // zero, as the system maps it
    r.used += bytes;
    ++r.live;
    region = static_cast<int>(regions_.size() - 1);
    return block;
}

void MemoryService::give_back(int region) {
    Region& r = regions_[static_cast<std::size_t>(region)];
    if (--r.live != 0) return;
    // Nothing of it is in use: it goes back to the system. Its place in the
    // list stays, as blocks name regions by their place.
    ::munmap(r.mapping, r.mapped);
    r = Region{};
}

}  // namespace melodine
