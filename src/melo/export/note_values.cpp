/*
 * Turns a length in divisions into the note values that write it. A table of the lengths a single
 * value can show, plain, dotted or triplet, is built once and sorted longest first; split_length
 * walks it greedily, taking plain and dotted values off the front and allowing a triplet only as
 * the piece that ends the length. The sizes come from halving the breve, so the type numbers, the
 * names and the shifts must stay in step.
 */
#include "melo/export/note_values.h"

#include <algorithm>
#include <array>

namespace melo::notation {

namespace {

constexpr int kTypes = 9;  // breve to 128th
constexpr uint32_t kBreve = 8 * kDivisions;

// Every length one value shows, longest first.
struct Candidate {
    uint32_t length;
    NoteValue value;
};

std::vector<Candidate> candidates() {
    std::vector<Candidate> all;
    for (int type = 0; type < kTypes; ++type) {
        const uint32_t base = type_length(type);
        for (int dots = 2; dots >= 0; --dots) {
            // Each dot adds half of the step before, so a value with dots needs types that much
            // shorter: a 64th takes one dot (30 + 15 = 45), a 128th none, as 15 does not halve
            // evenly.
            if (type + dots >= kTypes) continue;
            uint32_t length = base;
            for (int d = 1; d <= dots; ++d) length += base >> d;
            all.push_back({length, {type, dots, false, true}});
        }
        all.push_back({base * 2 / 3, {type, 0, true, true}});
    }
    std::stable_sort(all.begin(), all.end(),
                     [](const Candidate& a, const Candidate& b) { return a.length > b.length; });
    return all;
}

const std::vector<Candidate>& table() {
    // Built on the first call and kept, so the pointers split_length takes into it stay valid.
    static const std::vector<Candidate> t = candidates();
    return t;
}

}  // namespace

uint32_t type_length(int type) { return kBreve >> type; }

std::string_view type_name(int type) {
    static constexpr std::array<std::string_view, kTypes> kNames = {
        "breve", "whole", "half", "quarter", "eighth", "16th", "32nd", "64th", "128th"};
    // Unchecked: `type` must be 0 to 8.
    return kNames[static_cast<std::size_t>(type)];
}

uint32_t value_length(const NoteValue& v) {
    const uint32_t base = type_length(v.type);
    if (v.triplet) return base * 2 / 3;
    uint32_t length = base;
    for (int d = 1; d <= v.dots; ++d) length += base >> d;
    return length;
}

bool is_plain(uint32_t length) {
    for (int type = 0; type < kTypes; ++type)
        if (type_length(type) == length) return true;
    return false;
}

// The pieces always add up to `length`, and 0 gives none. 600 has no value of its own, so it
// becomes 480 (quarter) and then 120 (16th).
std::vector<std::pair<uint32_t, NoteValue>> split_length(uint32_t length) {
    std::vector<std::pair<uint32_t, NoteValue>> pieces;
    uint32_t left = length;
    while (left > 0) {
        const Candidate* whole = nullptr;    // one value of exactly this length
        const Candidate* longest = nullptr;  // the longest plain or dotted one shorter
        for (const Candidate& c : table()) {
            if (c.length == left && whole == nullptr) whole = &c;
            if (c.length < left && !c.value.triplet && longest == nullptr) longest = &c;
        }
        if (whole != nullptr) {
            pieces.emplace_back(left, whole->value);
            break;
        }
        // The shortest entry is the 128th triplet, 10 divisions, so a smaller remainder could not
        // be written. 485 would leave 5 after the quarter: it stays one piece of 485, shown as a
        // quarter and marked inexact.
        if (longest == nullptr || left - longest->length < table().back().length) {
            // No value ends it exactly: the nearest shorter one, holding the rest.
            NoteValue v = longest != nullptr ? longest->value : table().back().value;
            v.exact = false;
            pieces.emplace_back(left, v);
            break;
        }
        pieces.emplace_back(longest->length, longest->value);
        left -= longest->length;
    }
    return pieces;
}

}  // namespace melo::notation
