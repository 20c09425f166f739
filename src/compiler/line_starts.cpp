/*
 * Keeps ascending offsets as 32-bit low halves and recovers each high half from the indices in
 * steps_, which works only while offsets arrive in order.
 */
#include "compiler/line_starts.h"

#include <algorithm>

namespace melodine {

// An offset of 2^32 + 5 pushed at index 3 makes steps_ {3} and stores 5; index 3 then reads back
// with high half 1.
void LineStarts::push_back(std::size_t offset) {
    while (static_cast<uint64_t>(offset) >> 32 > steps_.size()) steps_.push_back(low_.size());
    low_.push_back(static_cast<uint32_t>(offset));
}

std::size_t LineStarts::stepped(std::size_t i) const {
    const auto high =
        static_cast<uint64_t>(std::upper_bound(steps_.begin(), steps_.end(), i) - steps_.begin());
    return static_cast<std::size_t>(high << 32 | low_[i]);
}

std::size_t LineStarts::count_to(std::size_t offset) const {
    const uint64_t high = static_cast<uint64_t>(offset) >> 32;
    // No start has reached this high half, so all lie before `offset`.
    if (high > steps_.size()) return low_.size();
    const std::size_t from = high == 0 ? 0 : steps_[high - 1];
    const std::size_t to = high < steps_.size() ? steps_[high] : low_.size();
    return static_cast<std::size_t>(std::upper_bound(low_.begin() + static_cast<std::ptrdiff_t>(from),
                                                     low_.begin() + static_cast<std::ptrdiff_t>(to),
                                                     static_cast<uint32_t>(offset)) -
                                    low_.begin());
}

}  // namespace melodine
