/*
 * Compares two pieces of music index by index, notes and changes separately, and returns the
 * earlier of the two first differences. A difference in the opening settings overrides both with
 * time 0.
 */
#include "melo/music_diff.h"

#include <algorithm>
#include <tuple>

namespace melo {

namespace {

// std::tie compares by reference, field by field; a field left out here would let an edit to it
// pass as no difference.
auto key(const melodine::ScoreNote& n) {
    return std::tie(n.start, n.voice, n.length, n.pitch, n.velocity, n.channel);
}
auto key(const melodine::ScoreChange& c) {
    return std::tie(c.time, c.kind, c.voice, c.value, c.value2, c.text);
}

template <typename T, typename Time>
std::optional<uint64_t> first_of(const std::vector<T>& a, const std::vector<T>& b, Time time) {
    // The first unequal pair gives the earliest time only if both lists are in time order. A note
    // moved from 480 to 960 gives 480, the smaller of the two.
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i)
        if (key(a[i]) != key(b[i])) return std::min(time(a[i]), time(b[i]));
    // One list is the start of the other, so the first extra element is the difference.
    if (a.size() > n) return time(a[n]);
    if (b.size() > n) return time(b[n]);
    return std::nullopt;
}

}  // namespace

std::optional<uint64_t> first_difference(const melodine::ScoreMusic& a, const melodine::ScoreMusic& b) {
    std::optional<uint64_t> t =
        first_of(a.notes, b.notes, [](const melodine::ScoreNote& n) { return n.start; });
    const std::optional<uint64_t> c =
        first_of(a.changes, b.changes, [](const melodine::ScoreChange& x) { return x.time; });
    if (c && (!t || *c < *t)) t = c;
    const bool opening_same = a.tempo == b.tempo && a.tick_rate == b.tick_rate &&
                              a.key_offset == b.key_offset && a.beats == b.beats &&
                              a.beat_unit == b.beat_unit;
    if (!opening_same) return uint64_t{0};
    return t;
}

}  // namespace melo
