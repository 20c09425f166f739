/*
 * Holds a file's bytes either in memory, as a list of pieces, or in a private file of a
 * FileService; a non-null disk_ says which. Reads and writes take the same offsets in both forms,
 * and a disk write that falls short moves the contents to memory through to_memory and goes on
 * there. Taking or handing over the contents leaves the object empty.
 */
#include "platform/file_bytes.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace melodine {

FileBytes::FileBytes(const Bytes& whole) { write(0, whole.data(), whole.size()); }

// Only creation in a named directory can set linkable, so a file made without one is later refused
// by give_file. A handle of 0 means that no file was made, and the caller gets null.
std::shared_ptr<FileBytes> FileBytes::on_disk(FileService& disk, const std::string& directory) {
    bool linkable = false;
    const FileHandle handle =
        directory.empty() ? disk.file_create_private() : disk.file_create_private_in(directory, linkable);
    if (handle == 0) return nullptr;
    auto f = std::make_shared<FileBytes>();
    f->disk_ = &disk;
    f->handle_ = handle;
    f->linkable_ = linkable;
    return f;
}

bool FileBytes::give_file(const std::function<bool(FileHandle handle)>& take) {
    if (disk_ == nullptr || !linkable_ || !take(handle_)) return false;
    // Once `take` has accepted the handle it belongs to the taker; forgetting the disk keeps the
    // destructor from closing it. If `take` refuses, nothing here changes.
    disk_ = nullptr;
    handle_ = 0;
    size_ = 0;
    return true;
}

FileBytes::~FileBytes() {
    if (disk_ != nullptr) disk_->file_close(handle_);  // the private file vanishes with it
}

// Keeps the rule the copy loops rely on: every piece but the last is exactly kPiece long. A size
// of kPiece + 1 gives two pieces, the second of one byte. It never shrinks.
void FileBytes::grow(uint64_t size) {
    if (size <= size_) return;
    const auto count = static_cast<std::size_t>((size + kPiece - 1) / kPiece);
    pieces_.resize(count);
    for (std::size_t i = 0; i + 1 < count; ++i) pieces_[i].resize(kPiece);
    pieces_.back().resize(static_cast<std::size_t>(size - (count - 1) * kPiece));
    size_ = size;
}

// The disk's seeks take 32-bit signed offsets: a place past 2 GiB is
// reached in two steps.
bool FileBytes::seek(uint64_t at) {
    // Reads and writes that follow on from each other need no seek, as position_ tracks where the
    // disk's file pointer stands.
    if (at == position_) return true;
    if (at > UINT32_MAX) return false;
    // For 3000000000 the first step goes to 2147483647 and the second moves 852516353 on from
    // there.
    const uint32_t first = static_cast<uint32_t>(std::min<uint64_t>(at, INT32_MAX));
    bool ok = disk_->file_seek(handle_, static_cast<int32_t>(first), 0) == first && disk_->last_os_error == 0;
    if (ok && at > first)
        ok =
            disk_->file_seek(handle_, static_cast<int32_t>(at - first), 1) == at && disk_->last_os_error == 0;
    error_ = disk_->last_os_error;
    // After a failure the pointer's place is unknown; this value matches no real offset, so the
    // next access seeks afresh.
    position_ = ok ? at : UINT64_MAX;
    return ok;
}

std::size_t FileBytes::read(uint64_t at, void* out, std::size_t count) {
    error_ = 0;
    if (at >= size_) return 0;
    // Cut to what the file holds, so the loop below never runs past the last piece.
    count = static_cast<std::size_t>(std::min<uint64_t>(count, size_ - at));
    if (disk_ != nullptr) {
        if (!seek(at)) return 0;
        const uint32_t n =
            disk_->file_read(handle_, static_cast<uint32_t>(std::min<std::size_t>(count, UINT32_MAX)), out);
        error_ = disk_->last_os_error;
        position_ += n;
        return n;
    }
    auto* to = static_cast<uint8_t*>(out);
    for (std::size_t left = count; left != 0;) {
        const Bytes& piece = pieces_[static_cast<std::size_t>(at / kPiece)];
        const auto from = static_cast<std::size_t>(at % kPiece);
        // Stops at the piece's end: a read that crosses a border is copied in parts, the next
        // starting at offset 0 of the following piece.
        const std::size_t n = std::min(left, piece.size() - from);
        std::memcpy(to, piece.data() + from, n);
        to += n;
        at += n;
        left -= n;
    }
    return count;
}

std::size_t FileBytes::write(uint64_t at, const void* in, std::size_t count) {
    error_ = 0;
    // Returning here means an empty write beyond the end does not lengthen the file.
    if (count == 0) return 0;
    if (disk_ != nullptr) {
        const uint32_t n =
            seek(at) ? disk_->file_write(handle_,
                                         static_cast<uint32_t>(std::min<std::size_t>(count, UINT32_MAX)), in)
                     : 0;
        error_ = disk_->last_os_error;
        position_ += n;
        size_ = std::max(size_, position_);
        // A full or failing disk: the file goes on in memory, as it would
        // without one.
        if (n == count || !to_memory()) return n;
    }
    // After a move to memory the whole request is written again: if the disk took 60 of 100 bytes,
    // those 60 are overwritten with the same values and the other 40 follow.
    grow(at + count);
    const auto* from = static_cast<const uint8_t*>(in);
    for (std::size_t left = count; left != 0;) {
        Bytes& piece = pieces_[static_cast<std::size_t>(at / kPiece)];
        const auto to = static_cast<std::size_t>(at % kPiece);
        const std::size_t n = std::min(left, piece.size() - to);
        std::memcpy(piece.data() + to, from, n);
        from += n;
        at += n;
        left -= n;
    }
    return count;
}

// Reads through read(), so disk_ must stay set until the last piece is in. The pieces gather in a
// local list, and a short read leaves the object on its disk file as before.
bool FileBytes::to_memory() {
    FileService* disk = disk_;
    const uint64_t size = size_;
    std::vector<Bytes> pieces(static_cast<std::size_t>((size + kPiece - 1) / kPiece));
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        pieces[i].resize(static_cast<std::size_t>(std::min<uint64_t>(kPiece, size - i * kPiece)));
        if (read(i * kPiece, pieces[i].data(), pieces[i].size()) != pieces[i].size()) return false;
    }
    disk->file_close(handle_);
    disk_ = nullptr;
    handle_ = 0;
    pieces_ = std::move(pieces);
    error_ = 0;
    return true;
}

FileBytes::Bytes FileBytes::take() {
    Bytes whole;
    if (disk_ != nullptr) {
        whole = copy();
    } else {
        whole.reserve(static_cast<std::size_t>(size_));
        for (Bytes& piece : pieces_) {
            whole.insert(whole.end(), piece.begin(), piece.end());
            // Swapping with an empty buffer releases the piece's storage at once, so the copied
            // pieces do not pile up beside the whole.
            Bytes().swap(piece);
        }
        pieces_.clear();
    }
    size_ = 0;
    return whole;
}

// The sink must use each span before it returns: the buffer is then refilled or freed. A short
// read from disk stops the loop and gives false, with the earlier pieces already delivered; the
// size drops to 0 either way.
bool FileBytes::hand_over(const Sink& sink) {
    bool ok = true;
    if (disk_ != nullptr) {
        Bytes piece(kPiece);
        for (uint64_t at = 0; ok && at < size_; at += kPiece) {
            const std::size_t want = static_cast<std::size_t>(std::min<uint64_t>(kPiece, size_ - at));
            ok = read(at, piece.data(), want) == want;
            if (ok) sink(std::span<const uint8_t>(piece.data(), want));
        }
    } else {
        for (Bytes& piece : pieces_) {
            sink(piece);
            Bytes().swap(piece);
        }
        pieces_.clear();
    }
    size_ = 0;
    return ok;
}

FileBytes::Bytes FileBytes::copy() {
    Bytes whole(static_cast<std::size_t>(size_));
    const std::size_t n = read(0, whole.data(), whole.size());
    // A read that falls short trims the result to the bytes that came.
    whole.resize(n);
    return whole;
}

}  // namespace melodine
