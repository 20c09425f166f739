// A file's bytes for the in-memory files: in memory, in pieces of a fixed
// size, so that a file written to its end grows without being copied as
// one run of memory would be (which holds the old run and the new, twice
// the size, at each step), and a file taken whole is joined once, each
// piece let go as it is copied. Or, for a large spill file that need not
// stay in memory, in a private file on the disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/files.h"

namespace melodine {

class FileBytes {
public:
    using Bytes = std::vector<uint8_t>;
    using Sink = std::function<void(std::span<const uint8_t> piece)>;
    static constexpr std::size_t kPiece = std::size_t{1} << 20;

    FileBytes() = default;
    explicit FileBytes(const Bytes& whole);
    // One in a private file of `directory` (the current one when empty),
    // through `disk`; none when it cannot be created there.
    static std::shared_ptr<FileBytes> on_disk(FileService& disk, const std::string& directory = {});
    ~FileBytes();
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;

    uint64_t size() const { return size_; }
    // Up to `count` bytes from `at` (fewer past the end); the bytes read.
    std::size_t read(uint64_t at, void* out, std::size_t count);
    // Writes at `at`, zeros filling any gap after the old end; the bytes
    // written. A file on a disk that is full or fails goes on in memory;
    // fewer bytes only when even that cannot be done.
    std::size_t write(uint64_t at, const void* in, std::size_t count);
    // The disk's error code after a read or write that failed; 0 otherwise.
    uint16_t last_error() const { return error_; }
    // Every byte in one run; the file is empty afterwards.
    Bytes take();
    // Every byte in order, a piece at a time, each let go once `sink` has
    // it; the file is empty afterwards. False when the disk fails part way.
    bool hand_over(const Sink& sink);
    Bytes copy();
    // Offers the disk file itself, when the bytes are in one that can take
    // a name in its directory later: once `take` accepts it (true), it is
    // the taker's to close and this file is empty. False otherwise.
    bool give_file(const std::function<bool(FileHandle handle)>& take);

private:
    // Makes the file `size` bytes long (never shorter).
    void grow(uint64_t size);
    // Moves the disk file's position to `at`; false when it cannot.
    bool seek(uint64_t at);
    // Reads the disk file into memory and lets it go; false when it cannot
    // be read back (it stays on the disk then).
    bool to_memory();

    std::vector<Bytes> pieces_;  // each kPiece long but the last
    uint64_t size_ = 0;
    FileService* disk_ = nullptr;  // set: the bytes are in `handle_` instead
    FileHandle handle_ = 0;
    uint64_t position_ = 0;  // the disk file's
    bool linkable_ = false;  // the disk file can be named later
    uint16_t error_ = 0;
};

}  // namespace melodine
