// A file's bytes in pieces: writes and reads across a piece's end, a gap
// after the end read back as zeros, and the bytes handed on whole or a
// piece at a time, in order, the file empty afterwards.
#include <gtest/gtest.h>

#include <numeric>

#include "platform/file_bytes.h"

namespace melodine::testing {
namespace {

constexpr std::size_t kPiece = FileBytes::kPiece;

// `n` bytes counting up from `first`, wrapping at 256.
std::vector<uint8_t> counting(std::size_t n, uint8_t first) {
    std::vector<uint8_t> v(n);
    std::iota(v.begin(), v.end(), first);
    return v;
}

TEST(FileBytes, WritesAndReadsAcrossPieces) {
    FileBytes f;
    // Music first, past room left for what comes before it, then that room:
    // as a module is written when its spill file becomes the module.
    const std::vector<uint8_t> music = counting(2 * kPiece, 7);
    f.write(100, music.data(), music.size());
    EXPECT_EQ(f.size(), 2 * kPiece + 100);
    std::vector<uint8_t> gap(100, 0xAA);
    f.read(0, gap.data(), gap.size());
    EXPECT_EQ(gap, std::vector<uint8_t>(100, 0));
    const std::vector<uint8_t> head = counting(100, 200);
    f.write(0, head.data(), head.size());
    // A read that spans the first piece's end.
    std::vector<uint8_t> across(64);
    f.read(kPiece - 32, across.data(), across.size());
    EXPECT_EQ(across, std::vector<uint8_t>(music.begin() + (kPiece - 132), music.begin() + (kPiece - 68)));

    std::vector<uint8_t> whole = head;
    whole.insert(whole.end(), music.begin(), music.end());
    EXPECT_EQ(f.copy(), whole);
    EXPECT_EQ(f.take(), whole);
    EXPECT_EQ(f.size(), 0u);
    EXPECT_TRUE(f.copy().empty());
}

TEST(FileBytes, HandsOnItsPiecesInOrder) {
    const std::vector<uint8_t> bytes = counting(kPiece + 5, 1);
    FileBytes f(bytes);
    std::vector<std::size_t> sizes;
    std::vector<uint8_t> joined;
    f.hand_over([&](std::span<const uint8_t> piece) {
        sizes.push_back(piece.size());
        joined.insert(joined.end(), piece.begin(), piece.end());
    });
    EXPECT_EQ(sizes, (std::vector<std::size_t>{kPiece, 5}));
    EXPECT_EQ(joined, bytes);
    EXPECT_EQ(f.size(), 0u);

    FileBytes empty;
    int calls = 0;
    empty.hand_over([&](std::span<const uint8_t>) { ++calls; });
    EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace melodine::testing
