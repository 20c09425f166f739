/*
 * Goes through the notes one start time at a time, keeping a list of those still sounding. Where
 * the held and new notes together exceed the pool, an Onset frees just the surplus, shortening
 * held notes in place and returning the new ones to leave out. Everything is done through pointers
 * into `notes`, so that vector is rebuilt only after the last onset. The notes must come sorted by
 * start.
 */
#include "importers/midi/polyphony_triage.h"

#include <algorithm>

#include "importers/midi/drum_map.h"

namespace midi_import {
namespace {

// Works directly on the caller's two lists: what is left in them after run() is what sounds from
// t_ on. need_ counts the notes still to remove, and each pass stops once it reaches 0.
class Onset {
public:
    Onset(std::vector<PlacedNote*>& active, std::vector<PlacedNote*>& chord, std::size_t need, uint32_t t,
          Triage& out)
        : active_(active), chord_(chord), need_(need), t_(t), out_(out) {}

    // The chord notes left out, in no order.
    std::vector<PlacedNote*> run() {
        merge_flams();
        find_outer();
        std::sort(active_.begin(), active_.end(), [](auto* x, auto* y) {
            return x->start != y->start ? x->start < y->start : x->level < y->level;
        });
        std::stable_sort(chord_.begin(), chord_.end(), [](auto* x, auto* y) { return x->level < y->level; });
        cut(false);
        cut(true);
        drop(false);
        drop(true);
        return left_out_;
    }

private:
    void merge_flams() {
        for (PlacedNote*& x : chord_) {
            // Flams are merged only while there are too many notes; where there is room, both hits
            // stay.
            if (need_ == 0) break;
            if (!x->drum()) continue;
            const auto y = std::find_if(active_.begin(), active_.end(), [&](PlacedNote* y) {
                return y->drum() && drum_for_key(y->key) == drum_for_key(x->key) && t_ - y->start <= kFlam;
            });
            if (y == active_.end()) continue;
            (*y)->level = std::max((*y)->level, x->level);
            left_out_.push_back(x);
            x = nullptr;
            ++out_.flams;
            --need_;
        }
        std::erase(chord_, nullptr);
    }

    void find_outer() {
        for (PlacedNote* n : active_) consider(n);
        for (PlacedNote* n : chord_) consider(n);
    }
    void consider(PlacedNote* n) {
        // A drum is never an outer note, so drums go in the first pass of cut and drop, with the
        // inner notes.
        if (n->drum()) return;
        // The strict comparison keeps the first of equal keys, and held notes are considered
        // first: a new note doubling a held highest note counts as inner.
        if (!highest_ || n->key > highest_->key) highest_ = n;
        if (!lowest_ || n->key < lowest_->key) lowest_ = n;
    }
    bool outer(const PlacedNote* n) const { return n == highest_ || n == lowest_; }

    void cut(bool outer_lines) {
        for (PlacedNote*& n : active_) {
            if (need_ == 0) break;
            if (!n || outer(n) != outer_lines) continue;
            // The held note began at an earlier onset, so it keeps some length.
            n->end = t_;
            n = nullptr;
            ++out_.cut_short;
            --need_;
        }
        std::erase(active_, nullptr);
    }

    void drop(bool outer_lines) {
        for (PlacedNote*& n : chord_) {
            if (need_ == 0) break;
            if (!n || outer(n) != outer_lines) continue;
            left_out_.push_back(n);
            out_.dropped_at.push_back(t_);
            n = nullptr;
            ++out_.dropped;
            --need_;
        }
        std::erase(chord_, nullptr);
    }

    std::vector<PlacedNote*>& active_;
    std::vector<PlacedNote*>& chord_;
    std::size_t need_;
    uint32_t t_;
    Triage& out_;
    PlacedNote* highest_ = nullptr;
    PlacedNote* lowest_ = nullptr;
    std::vector<PlacedNote*> left_out_;
};

}  // namespace

void limit_polyphony(std::vector<PlacedNote>& notes, int pool, Triage& out) {
    std::vector<PlacedNote*> active;
    std::vector<bool> drop(notes.size(), false);
    const auto room = static_cast<std::size_t>(pool);
    for (std::size_t i = 0; i < notes.size();) {
        std::size_t j = i;
        while (j < notes.size() && notes[j].start == notes[i].start) ++j;
        const uint32_t t = notes[i].start;
        // A note that ends exactly at this onset has already given up its place.
        std::erase_if(active, [t](PlacedNote* n) { return n->end <= t; });
        std::vector<PlacedNote*> chord;
        for (std::size_t k = i; k < j; ++k) chord.push_back(&notes[k]);
        if (active.size() + chord.size() > room) {
            Onset onset(active, chord, active.size() + chord.size() - room, t, out);
            for (PlacedNote* n : onset.run()) drop[static_cast<std::size_t>(n - notes.data())] = true;
        }
        active.insert(active.end(), chord.begin(), chord.end());
        i = j;
    }
    std::vector<PlacedNote> kept;
    for (std::size_t i = 0; i < notes.size(); ++i)
        if (!drop[i]) kept.push_back(notes[i]);
    notes = std::move(kept);
}

}  // namespace midi_import
