/*
 * Fits a list of placed notes into voices that each sound one note at a time, and counts what is
 * lost on the way. arrange tries the whole job in melody mode and, when there are drum notes, in
 * percussion mode too, then keeps the better result. Within a mode the order matters: MIDI
 * channels become output channels, doubled notes merge, overlaps on one pitch are cut,
 * limit_polyphony runs, and only then does split_lanes deal each channel's notes into lanes. The
 * lane steps rely on notes in order of start.
 */
#include "importers/midi/arrangement.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <string>

#include "importers/midi/midi_song.h"
#include "importers/midi/polyphony_triage.h"

namespace midi_import {

namespace {

// At equal starts the higher key comes first. split_lanes finds a chord as a run of equal starts,
// so its input must be in this order or another that keeps equal starts together.
bool by_start(const PlacedNote& a, const PlacedNote& b) {
    if (a.start != b.start) return a.start < b.start;
    return a.key > b.key;
}

// In a chord wider than there is room for, the top and the bottom notes
// stay longest, then the loudest.
void rank_chord(std::vector<PlacedNote*>& chord) {
    // With two notes or fewer there are no inner notes, so loudness alone decides.
    if (chord.size() < 3) {
        std::sort(chord.begin(), chord.end(), [](auto* a, auto* b) { return a->level > b->level; });
        return;
    }
    std::sort(chord.begin(), chord.end(), [](auto* a, auto* b) { return a->key > b->key; });
    std::vector<PlacedNote*> ranked{chord.front(), chord.back()};
    std::vector<PlacedNote*> inner(chord.begin() + 1, chord.end() - 1);
    // The inner notes arrive from high to low, and the stable sort keeps that order between equal
    // levels. For keys 72, 67, 64 and 60 with 64 louder than 67, the ranking is 72, 60, 64, 67, so
    // with three free lanes 67 is dropped.
    std::stable_sort(inner.begin(), inner.end(), [](auto* a, auto* b) { return a->level > b->level; });
    ranked.insert(ranked.end(), inner.begin(), inner.end());
    chord = ranked;
}

// Same pitch (or, for drums, the same sound) at the same moment: the
// loudest stays. Then a note still sounding when the same pitch comes
// again on its channel ends there.
template <class KeyOf>
void merge_doublings(std::vector<PlacedNote>& notes, KeyOf key_of, std::size_t& merged) {
    // Maps a start and a sound to the note's index in `kept`. An index stays valid while `kept`
    // grows, where a pointer would not.
    std::map<std::pair<uint32_t, int>, std::size_t> at;
    std::vector<PlacedNote> kept;
    for (const PlacedNote& n : notes) {
        auto [it, fresh] = at.try_emplace({n.start, key_of(n)}, kept.size());
        if (fresh) {
            kept.push_back(n);
            continue;
        }
        ++merged;
        // The first note met keeps its place, channel and program; it only takes over the highest
        // level and the latest end of its doubles.
        PlacedNote& k = kept[it->second];
        if (n.level > k.level) k.level = n.level;
        k.end = std::max(k.end, n.end);
    }
    notes = std::move(kept);
}

// Notes of one lane must come in order of start, and merge_doublings has to run first: two equal
// starts left in a lane would give the first a length of zero. A note from 0 to 480 followed in
// its lane by one at 240 ends at 240. The pointers in `last` hold because the vector is not
// resized here.
template <class LaneOf>
void cut_overlaps(std::vector<PlacedNote>& notes, LaneOf lane_of) {
    std::map<int, PlacedNote*> last;
    for (PlacedNote& n : notes) {
        auto it = last.find(lane_of(n));
        if (it != last.end() && it->second->end > n.start) it->second->end = n.start;
        last[lane_of(n)] = &n;
    }
}

// One channel's notes in at most `cap` lanes. The top note of a chord takes
// the lowest free lane, so a melody stays in one voice.
struct LaneResult {
    std::vector<std::vector<PlacedNote>> lanes;
    std::size_t dropped = 0;
    // Notes ended early to give their lane to a later one; they still count as kept.
    std::size_t cut = 0;
    // The start of each dropped note, repeated when a chord loses several, so its size equals
    // `dropped`.
    std::vector<uint32_t> dropped_at;
};

// Works through the notes one group of equal starts at a time: gather the free lanes, open new
// ones up to `cap`, then take lanes from held notes, and drop notes only if the chord alone is
// wider than `cap`. It takes its own copy of the notes because it shortens them, which lets a
// caller try several caps on the same list.
LaneResult split_lanes(std::vector<PlacedNote> notes, std::size_t cap) {
    LaneResult r;
    std::vector<PlacedNote*> sounding;  // per lane: its latest note, or null
    std::vector<std::vector<std::size_t>> members;
    std::vector<bool> drop(notes.size(), false);
    std::vector<std::size_t> lane_of(notes.size(), 0);
    for (std::size_t i = 0; i < notes.size();) {
        std::size_t j = i;
        while (j < notes.size() && notes[j].start == notes[i].start) ++j;
        const uint32_t t = notes[i].start;
        // A lane whose note ends exactly at `t` is free, so notes that follow on directly share a
        // lane.
        std::vector<std::size_t> free;
        for (std::size_t l = 0; l < sounding.size(); ++l)
            if (!sounding[l] || sounding[l]->end <= t) free.push_back(l);
        while (free.size() < j - i && sounding.size() < cap) {
            free.push_back(sounding.size());
            sounding.push_back(nullptr);
        }
        if (free.size() < j - i) {
            // Held notes give up their lanes, inner ones before the
            // channel's highest and lowest, oldest first.
            std::vector<std::size_t> busy;
            // The new chord counts towards the extremes too. With 72, 64 and 60 held and 67
            // arriving, 72 and 60 are outer and 64 gives way; if 80 arrives instead, 72 becomes an
            // inner note and may go as well.
            int top = -1, bottom = 128;
            for (std::size_t k = i; k < j; ++k)
                top = std::max(top, int{notes[k].key}), bottom = std::min(bottom, int{notes[k].key});
            for (std::size_t l = 0; l < sounding.size(); ++l)
                if (sounding[l] && sounding[l]->end > t) {
                    busy.push_back(l);
                    top = std::max(top, int{sounding[l]->key});
                    bottom = std::min(bottom, int{sounding[l]->key});
                }
            auto outer = [&](std::size_t l) { return sounding[l]->key == top || sounding[l]->key == bottom; };
            std::sort(busy.begin(), busy.end(), [&](auto x, auto y) {
                if (outer(x) != outer(y)) return outer(y);
                return sounding[x]->start < sounding[y]->start;
            });
            for (std::size_t l : busy) {
                if (free.size() >= j - i) break;
                // A held note began before `t`, since notes starting at `t` are handled as one
                // group, so the cut leaves it some length.
                sounding[l]->end = t;
                ++r.cut;
                free.push_back(l);
            }
            // Lanes taken from held notes were appended out of order. Sorting puts the lowest
            // first again, for the top note of the chord.
            std::sort(free.begin(), free.end());
        }
        std::vector<PlacedNote*> chord;
        for (std::size_t k = i; k < j; ++k) chord.push_back(&notes[k]);
        if (chord.size() > free.size()) {
            rank_chord(chord);
            // The chord is ranked by now, so the notes past the free lanes are the least
            // important. The pointer's distance from notes.data() is the note's index, which is
            // why `notes` must keep its size and order throughout.
            for (std::size_t k = free.size(); k < chord.size(); ++k)
                drop[static_cast<std::size_t>(chord[k] - notes.data())] = true;
            r.dropped += chord.size() - free.size();
            r.dropped_at.insert(r.dropped_at.end(), chord.size() - free.size(), t);
            chord.resize(free.size());
        }
        std::sort(chord.begin(), chord.end(), [](auto* x, auto* y) { return x->key > y->key; });
        for (std::size_t k = 0; k < chord.size(); ++k) {
            const auto idx = static_cast<std::size_t>(chord[k] - notes.data());
            sounding[free[k]] = chord[k];
            lane_of[idx] = free[k];
        }
        i = j;
    }
    r.lanes.resize(sounding.size());
    // Going through the notes in their original order leaves each lane in order of start.
    for (std::size_t i = 0; i < notes.size(); ++i)
        if (!drop[i]) r.lanes[lane_of[i]].push_back(notes[i]);
    std::erase_if(r.lanes, [](const auto& lane) { return lane.empty(); });
    return r;
}

// Builds the complete arrangement for one mode without touching `all`, so both modes can start
// from the same notes. In melody mode drum notes go with the melodic ones. The drums are not
// sorted here, so they must come in order of start for cut_overlaps.
Arrangement arrange_mode(const std::vector<PlacedNote>& all, bool percussion) {
    Arrangement a;
    a.percussion = percussion;
    std::vector<PlacedNote> melodic, drums;
    for (const PlacedNote& n : all) (n.drum() && percussion ? drums : melodic).push_back(n);

    // Drums: one voice for each of the five sounds.
    std::array<std::vector<PlacedNote>, kDrumCount> by_drum;
    merge_doublings(
        drums, [](const PlacedNote& n) { return static_cast<int>(drum_for_key(n.key)); }, a.merged);
    for (const PlacedNote& n : drums) by_drum[static_cast<std::size_t>(drum_for_key(n.key))].push_back(n);
    int drum_voices = 0;
    for (auto& d : by_drum) {
        // One constant lane for the whole sound: any new hit ends the one before it, whatever its
        // key.
        cut_overlaps(d, [](const PlacedNote&) { return 0; });
        if (!d.empty()) ++drum_voices;
    }

    // Melodic channels on output channels, in channel order; past the
    // output channels there are, a channel shares the one whose program is
    // nearest and takes its program.
    const int outputs = percussion ? kFirstDrumChannel : 16;
    std::set<int> used;
    for (const PlacedNote& n : melodic) used.insert(n.channel);
    std::map<int, int> out_of;
    std::map<int, uint8_t> first_program;
    for (const PlacedNote& n : melodic) first_program.try_emplace(n.channel, n.program);
    // Each output channel needs at least one voice, so no more are handed out than there are
    // voices left beside the drums. The lane reduction further down depends on this to reach its
    // budget.
    const int budget_channels = std::min(outputs, kMaxVoices - drum_voices);
    for (int c : used) {
        if (static_cast<int>(out_of.size()) < budget_channels) {
            // Output channels are numbered without gaps: while there is room, MIDI channels 1, 4
            // and 7 become 0, 1 and 2.
            const int index = static_cast<int>(out_of.size());
            out_of[c] = index;
            continue;
        }
        int best = -1, best_d = 1000;
        for (auto [mc, oc] : out_of) {
            if (mc == c || !out_of.contains(mc)) continue;
            const int d = std::abs(first_program[mc] - first_program[c]);
            if (d < best_d) best_d = d, best = mc;
        }
        out_of[c] = out_of[best];
        a.notes.push_back("MIDI channel " + std::to_string(c + 1) + " shares output channel " +
                          std::to_string(out_of[best] + 1) + " and its instrument");
    }
    for (auto& n : melodic) {
        const int oc = out_of[n.channel];
        // A shared channel plays the program of its own notes' channel.
        int owner = -1;
        // The map runs in ascending order, and channels get an output of their own before any has
        // to share, so the first match is the channel the output was made for.
        for (auto [mc, o] : out_of)
            if (o == oc) {
                owner = mc;
                break;
            }
        // This must come before the channel is overwritten. The owner's notes keep their own
        // programs, even where these change; notes of a sharing channel take the owner's first
        // one.
        if (owner != n.channel) n.program = first_program[owner];
        n.channel = static_cast<uint8_t>(oc);  // from here on: the output channel
    }
    std::sort(melodic.begin(), melodic.end(), by_start);
    // The channel is not part of the key, so one pitch started at once on two output channels
    // counts as one note.
    merge_doublings(
        melodic, [](const PlacedNote& n) { return n.key + (n.drum() ? 128 : 0); }, a.merged);
    std::sort(melodic.begin(), melodic.end(), [](const PlacedNote& x, const PlacedNote& y) {
        if (x.channel != y.channel) return x.channel < y.channel;
        if (x.key != y.key) return x.key < y.key;
        return x.start < y.start;
    });
    cut_overlaps(melodic, [](const PlacedNote& n) { return n.channel * 128 + n.key; });
    // Back from pitch order to order of start, which the per-channel lists inherit and split_lanes
    // needs.
    std::sort(melodic.begin(), melodic.end(), by_start);
    Triage triage;
    limit_polyphony(melodic, percussion ? kPercussionPool : kMelodyPool, triage);
    a.cut_short += triage.cut_short;
    a.dropped_polyphony += triage.dropped;
    a.flams = triage.flams;
    a.dropped_at = std::move(triage.dropped_at);

    // Lanes per channel within the voices left beside the drums.
    std::map<int, std::vector<PlacedNote>> per_channel;
    for (const PlacedNote& n : melodic) per_channel[n.channel].push_back(n);
    std::map<int, std::size_t> cap;
    // Starts from the lanes each channel would use with all voices to itself; the loop below only
    // takes away.
    for (auto& [c, notes] : per_channel) cap[c] = split_lanes(notes, kMaxVoices).lanes.size();
    auto total = [&] {
        std::size_t s = 0;
        for (auto& [c, k] : cap) s += k;
        return s;
    };
    const auto budget = static_cast<std::size_t>(kMaxVoices - drum_voices);
    // Takes one lane per round from the channel that would fare best with one fewer. A dropped
    // note weighs as much as 1000 cut ones: 2 dropped and 5 cut cost 2005, while 40 cut cost 40,
    // so the second channel gives up a lane. Channels down to one lane are passed over, so none
    // falls silent.
    while (total() > budget) {
        int best = -1;
        std::size_t best_cost = SIZE_MAX;
        for (auto& [c, k] : cap) {
            if (k <= 1) continue;
            const LaneResult r = split_lanes(per_channel[c], k - 1);
            const std::size_t cost = r.dropped * 1000 + r.cut;
            if (cost < best_cost) best_cost = cost, best = c;
        }
        if (best < 0) break;
        --cap[best];
    }
    for (auto& [c, notes] : per_channel) {
        // Losses are added to the arrangement only in this final split; the trial splits above
        // leave no trace in the counts.
        LaneResult r = split_lanes(notes, cap[c]);
        a.dropped_polyphony += r.dropped;
        a.dropped_at.insert(a.dropped_at.end(), r.dropped_at.begin(), r.dropped_at.end());
        a.cut_short += r.cut;
        for (auto& lane : r.lanes) {
            VoicePlan v;
            v.channel = c;
            // Where several MIDI channels share the output, the lowest stands for the voice.
            for (auto [mc, oc] : out_of)
                if (oc == c) {
                    v.midi_channel = static_cast<uint8_t>(mc);
                    break;
                }
            v.notes = std::move(lane);
            a.voices.push_back(std::move(v));
        }
    }
    // Drum voices follow the melodic ones, each on a fixed channel given by its sound, so an
    // unused sound leaves its channel empty and does not shift the others.
    for (std::size_t d = 0; d < by_drum.size(); ++d) {
        if (by_drum[d].empty()) continue;
        VoicePlan v;
        v.drum = true;
        v.drum_kind = static_cast<Drum>(d);
        v.channel = kFirstDrumChannel + static_cast<int>(d);
        v.midi_channel = kDrumChannel;
        v.notes = std::move(by_drum[d]);
        a.voices.push_back(std::move(v));
    }
    for (const VoicePlan& v : a.voices) a.kept += v.notes.size();
    return a;
}

}  // namespace

Arrangement arrange(const std::vector<PlacedNote>& notes) {
    const bool has_drums =
        std::any_of(notes.begin(), notes.end(), [](const PlacedNote& n) { return n.drum(); });
    Arrangement melody = arrange_mode(notes, false);
    if (!has_drums) return melody;
    Arrangement percussion = arrange_mode(notes, true);
    // Each mode against its own distinct notes: percussion mode counts two
    // keys of one drum sound at one moment once.
    auto share = [](const Arrangement& x) {
        // The part of the notes that survives. Merged doubles are in neither count, and the 1
        // guards against dividing by zero.
        return static_cast<double>(x.kept) /
               static_cast<double>(std::max<std::size_t>(1, x.kept + x.dropped_polyphony));
    };
    // Percussion mode wins ties and anything within 0.01. If melody mode keeps 0.95, percussion
    // mode is chosen at 0.945 but not at 0.93.
    if (share(melody) <= share(percussion) + 0.01) return percussion;
    melody.notes.push_back("the drums play as melodic voices in melody mode, which drops " +
                           std::to_string(melody.dropped_polyphony) + " notes where percussion mode drops " +
                           std::to_string(percussion.dropped_polyphony));
    return melody;
}

}  // namespace midi_import
