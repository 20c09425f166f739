#include "platform/file_bytes.h"

#include <algorithm>
#include <cstring>

namespace melodine {

FileBytes::FileBytes(const Bytes& whole) { write(0, whole.data(), whole.size()); }

void FileBytes::grow(uint64_t size) {
    if (size <= size_) return;
    const std::size_t count = static_cast<std::size_t>((size + kPiece - 1) / kPiece);
    pieces_.resize(count);
    for (std::size_t i = 0; i + 1 < count; ++i) pieces_[i].resize(kPiece);
    pieces_.back().resize(static_cast<std::size_t>(size - (count - 1) * kPiece));
    size_ = size;
}

void FileBytes::read(uint64_t at, void* out, std::size_t count) const {
    auto* to = static_cast<uint8_t*>(out);
    while (count != 0) {
        const Bytes& piece = pieces_[static_cast<std::size_t>(at / kPiece)];
        const std::size_t from = static_cast<std::size_t>(at % kPiece);
        const std::size_t n = std::min(count, piece.size() - from);
        std::memcpy(to, piece.data() + from, n);
        to += n;
        at += n;
        count -= n;
    }
}

void FileBytes::write(uint64_t at, const void* in, std::size_t count) {
    if (count == 0) return;
    grow(at + count);
    const auto* from = static_cast<const uint8_t*>(in);
    while (count != 0) {
        Bytes& piece = pieces_[static_cast<std::size_t>(at / kPiece)];
        const std::size_t to = static_cast<std::size_t>(at % kPiece);
        const std::size_t n = std::min(count, piece.size() - to);
        std::memcpy(piece.data() + to, from, n);
        from += n;
        at += n;
        count -= n;
    }
}

FileBytes::Bytes FileBytes::take() {
    Bytes whole;
    whole.reserve(static_cast<std::size_t>(size_));
    for (Bytes& piece : pieces_) {
        whole.insert(whole.end(), piece.begin(), piece.end());
        Bytes().swap(piece);
    }
    pieces_.clear();
    size_ = 0;
    return whole;
}

void FileBytes::hand_over(const Sink& sink) {
    for (Bytes& piece : pieces_) {
        sink(piece);
        Bytes().swap(piece);
    }
    pieces_.clear();
    size_ = 0;
}

FileBytes::Bytes FileBytes::copy() const {
    Bytes whole;
    whole.reserve(static_cast<std::size_t>(size_));
    for (const Bytes& piece : pieces_) whole.insert(whole.end(), piece.begin(), piece.end());
    return whole;
}

}  // namespace melodine
