// Where a text's lines start: byte offsets in order, 32 bits each, with
// where the bits above them step up (in a text of 4 GiB and more). A score
// has one a line, so they take half the room of full offsets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace melodine {

class LineStarts {
public:
    void reserve(std::size_t n) { low_.reserve(n); }
    // Not before the last.
    void push_back(std::size_t offset);
    std::size_t operator[](std::size_t i) const { return steps_.empty() ? low_[i] : stepped(i); }
    std::size_t size() const { return low_.size(); }
    // How many are at or before `offset`.
    std::size_t count_to(std::size_t offset) const;

private:
    std::size_t stepped(std::size_t i) const;

    std::vector<uint32_t> low_;
    std::vector<std::size_t> steps_;  // [h]: the first index at or past (h + 1) << 32
};

}  // namespace melodine
