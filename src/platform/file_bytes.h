// A file's bytes in memory, in pieces of a fixed size: a file written to
// its end grows without being copied as one run of memory would be (which
// holds the old run and the new, twice the size, at each step), and a file
// taken whole is joined once, each piece let go as it is copied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace melodine {

class FileBytes {
public:
    using Bytes = std::vector<uint8_t>;
    static constexpr std::size_t kPiece = std::size_t{1} << 20;

    FileBytes() = default;
    explicit FileBytes(const Bytes& whole);

    uint64_t size() const { return size_; }
    // `count` bytes from `at`, all within the size.
    void read(uint64_t at, void* out, std::size_t count) const;
    // Writes at `at`, zeros filling any gap after the old end.
    void write(uint64_t at, const void* in, std::size_t count);
    // Every byte in one run; the file is empty afterwards.
    Bytes take();
    // Every piece in order, each let go once `sink` has it; the file is
    // empty afterwards.
    using Sink = std::function<void(std::span<const uint8_t> piece)>;
    void hand_over(const Sink& sink);
    Bytes copy() const;

private:
    // Makes the file `size` bytes long (never shorter).
    void grow(uint64_t size);

    std::vector<Bytes> pieces_;  // each kPiece long but the last
    uint64_t size_ = 0;
};

}  // namespace melodine
