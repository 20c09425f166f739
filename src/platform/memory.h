// Memory blocks counted in 16-byte units, with an optional limit so that
// tests can make an allocation fail.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace melodine {

class MemoryService;

class MemBlock {
public:
    MemBlock() = default;
    MemBlock(MemBlock&& other) noexcept { *this = std::move(other); }
    MemBlock& operator=(MemBlock&& other) noexcept;
    MemBlock(const MemBlock&) = delete;
    MemBlock& operator=(const MemBlock&) = delete;
    ~MemBlock() { release(); }

    uint8_t* data() const { return data_; }
    uint32_t units() const { return units_; }
    std::size_t size() const { return static_cast<std::size_t>(units_) * 16; }
    explicit operator bool() const { return data_ != nullptr; }
    void release();

private:
    friend class MemoryService;
    uint8_t* data_ = nullptr;
    uint32_t units_ = 0;
    MemoryService* owner_ = nullptr;
    int region_ = -1;  // the region it was carved from; -1: its own allocation
};

class MemoryService {
public:
    // Blocks come zeroed, with bytes past the end that are not counted, so
    // that a scan may read a whole group of bytes from any position in one.
    static constexpr std::size_t kSlack = 32;

    MemoryService();
    MemoryService(const MemoryService&) = delete;
    MemoryService& operator=(const MemoryService&) = delete;
    ~MemoryService();

    std::optional<uint64_t> limit_units;  // none: as much as the system gives
    uint64_t used_units = 0;

    // An empty block when the memory cannot be had.
    MemBlock mem_alloc_units(uint32_t units);
    void mem_free_units(MemBlock& block) { block.release(); }
    // What the job's small blocks are expected to come to in all, when it
    // is known early: a large total makes them come from huge pages sooner.
    void expect_small_blocks(uint64_t bytes);

private:
    friend class MemBlock;

    // Once a job holds many small blocks (a big score's lines), further ones
    // are carved from large regions that the system may back with huge
    // pages: a few page faults instead of one for every 4 KB.
    struct Region {
        uint8_t* mapping = nullptr;  // as the system gave it
        std::size_t mapped = 0;
        uint8_t* base = nullptr;  // aligned to a huge page
        std::size_t used = 0;
        uint32_t live = 0;  // blocks not yet released
    };
    uint8_t* carve(std::size_t bytes, int& region);
    void give_back(int region);

    uint64_t small_bytes_ = 0;  // handed out in small blocks so far
    uint64_t carve_after_;      // small blocks are carved once small_bytes_ reaches it
    std::vector<Region> regions_;
};

}  // namespace melodine
