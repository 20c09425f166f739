// Every voice's bars as a check keeps them: 12 bytes a bar where a
// ScoreBar takes 32, for a caller that wants the hints and not the bars.
// A bar's start follows from the lengths before it in its voice, its
// number from its place there (from 1, as the voice counts its bars), its
// time signature from the signatures' times.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "compiler/compile.h"

namespace melodine {

// A time signature from `time` on.
struct BarSignature {
    uint64_t time = 0;
    int beats = 4, beat_unit = 4;
};

// Gives `b` the signature in force at its last moment: one written inside
// the bar is the one its length is checked against, one written where it
// ends belongs to the next bar. `signatures` are by time, the first at 0.
void give_signature(ScoreBar& b, const std::vector<BarSignature>& signatures);

class BarRecords {
public:
    // The voice's next bar; only its last may be open (no bar line).
    void add(const ScoreBar& b);
    void set_signatures(std::vector<BarSignature> signatures) { signatures_ = std::move(signatures); }

    bool empty(int voice) const { return voices_[voice].bars.empty(); }
    // The voice's bars in order, whole.
    std::vector<ScoreBar> voice_bars(int voice) const;
    // Calls `take` with every bar, by voice, then in order.
    template <typename Take>
    void for_each(Take take) const {
        for (int voice = 0; voice < 16; ++voice) {
            uint64_t start = 0;
            for (std::size_t i = 0; i < voices_[voice].bars.size(); ++i) {
                const ScoreBar b = bar(voice, i, start);
                start = b.end();
                take(b);
            }
        }
    }
    // The number of the voice's bar that holds the compiler's place: the
    // first whose closing '|' stands at or after it, or its open last bar.
    std::optional<int> bar_of_place(int voice, uint32_t line, uint32_t column) const;

private:
    struct Bar {
        uint32_t length = 0;
        uint32_t line = 0;
        uint32_t column : 31 = 0;
        uint32_t unchecked : 1 = 0;
    };
    struct Voice {
        std::deque<Bar> bars;
        bool last_open = false;
    };
    ScoreBar bar(int voice, std::size_t index, uint64_t start) const;

    std::array<Voice, 16> voices_;
    std::vector<BarSignature> signatures_{{}};
};

}  // namespace melodine
