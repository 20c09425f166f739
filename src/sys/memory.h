// Memory blocks counted in 16-byte units, with an optional limit so that
// tests can make an allocation fail.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

namespace melodine {

class MemoryService;

class MemBlock {
public:
    MemBlock() = default;
    MemBlock(MemBlock&& other) noexcept { *this = std::move(other); }
    MemBlock& operator=(MemBlock&& other) noexcept;
    ~MemBlock() { release(); }

    uint8_t* data() const { return data_.get(); }
    uint32_t units() const { return units_; }
    std::size_t size() const { return static_cast<std::size_t>(units_) * 16; }
    explicit operator bool() const { return data_ != nullptr; }
    void release();

private:
    friend class MemoryService;
    std::unique_ptr<uint8_t[]> data_;
    uint32_t units_ = 0;
    MemoryService* owner_ = nullptr;
};

class MemoryService {
public:
    // Blocks come zeroed, with bytes past the end that are not counted, so
    // that a scan may read a whole group of bytes from any position in one.
    static constexpr std::size_t kSlack = 32;

    std::optional<uint64_t> limit_units;  // none: as much as the system gives
    uint64_t used_units = 0;

    // An empty block when the memory cannot be had.
    MemBlock mem_alloc_units(uint32_t units);
    void mem_free_units(MemBlock& block) { block.release(); }

private:
    friend class MemBlock;
};

}  // namespace melodine
