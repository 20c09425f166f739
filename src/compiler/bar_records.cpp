/*
 * Packs bars as they are reported and later rebuilds whole ScoreBar values. Starts, numbers and
 * signatures are not stored but worked out again from the order of the bars, so bars must be added
 * in playing order and the signatures set before bars are read back.
 */
#include "compiler/bar_records.h"

#include <algorithm>

namespace melodine {

void give_signature(ScoreBar& b, const std::vector<BarSignature>& signatures) {
    // A bar of no length still looks one unit past its start, so the signature at time 0 is found
    // and the step back below stays inside the list.
    const uint64_t last = std::max(b.end(), b.start + 1);
    auto after = std::lower_bound(signatures.begin(), signatures.end(), last,
                                  [](const BarSignature& s, uint64_t t) { return s.time < t; });
    const BarSignature& s = *(after - 1);
    b.beats = static_cast<uint8_t>(s.beats);
    b.beat_unit = static_cast<uint8_t>(s.beat_unit);
    // For 3/4: 1920 / 4 * 3 = 1440 units.
    b.nominal = kUnitsPerWhole / static_cast<uint32_t>(s.beat_unit) * static_cast<uint32_t>(s.beats);
}

void BarRecords::add(const ScoreBar& b) {
    // The mask keeps the index within the 16 voices.
    Voice& v = voices_[b.voice & 15];
    Bar r;
    r.length = b.length;
    r.line = b.line;
    r.column = b.column;
    r.unchecked = b.unchecked ? 1 : 0;
    v.bars.push_back(r);
    v.last_open = !b.closed;
}

ScoreBar BarRecords::bar(int voice, std::size_t index, uint64_t start) const {
    const Voice& v = voices_[voice];
    const Bar& r = v.bars[index];
    ScoreBar b;
    b.voice = static_cast<uint8_t>(voice);
    b.number = static_cast<int32_t>(index + 1);
    b.start = start;
    b.length = r.length;
    b.line = r.line;
    b.column = r.column;
    b.unchecked = r.unchecked != 0;
    b.closed = !(v.last_open && index + 1 == v.bars.size());
    give_signature(b, signatures_);
    return b;
}

std::vector<ScoreBar> BarRecords::voice_bars(int voice) const {
    std::vector<ScoreBar> out;
    out.reserve(voices_[voice].bars.size());
    uint64_t start = 0;
    for (std::size_t i = 0; i < voices_[voice].bars.size(); ++i) {
        out.push_back(bar(voice, i, start));
        start = out.back().end();
    }
    return out;
}

std::optional<int> BarRecords::bar_of_place(int voice, uint32_t line, uint32_t column) const {
    const Voice& v = voices_[voice];
    // An open last bar has no '|' to compare with, so it stays out of the search.
    const std::size_t closed = v.bars.size() - (v.last_open ? 1 : 0);
    // Needs closing places in ascending order. With bars closing at columns 10 and 20 of one line,
    // column 10 gives bar 1, column 11 bar 2.
    const auto holder = std::partition_point(
        v.bars.begin(), v.bars.begin() + static_cast<std::ptrdiff_t>(closed),
        [&](const Bar& b) { return b.line < line || (b.line == line && b.column < column); });
    // The holder's number; past the last bar line, the bar after it (a
    // voice without any: its bar 1).
    return static_cast<int>(holder - v.bars.begin()) + 1;
}

}  // namespace melodine
