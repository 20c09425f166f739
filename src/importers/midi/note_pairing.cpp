/*
 * Plays the file's events through in time order and leaves finished notes, bends and counts in the
 * song. Each channel's program, loudness, pan, bend and pedal are tracked as they change, and a
 * note copies what is in force at its onset. Releases then close notes by channel and key.
 * Restrikes and the pedal can be settled only when every release is known, so they wait for the
 * end. Notes and bends are referred to by index throughout, which is why the notes are sorted by
 * onset only after that last step.
 */
#include "importers/midi/note_pairing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <map>
#include <optional>
#include <utility>

namespace midi_import {
namespace {

constexpr int kVolume = 7, kPan = 10, kExpression = 11, kPedal = 64;
// Data entry has no meaning alone: controllers 101 and 100 first choose the parameter it sets, and
// parameter 0 is the bend range.
constexpr int kDataEntry = 6, kDataEntryFine = 38, kRpnFine = 100, kRpnCoarse = 101;
constexpr int kResetControllers = 121, kAllSoundOff = 120, kAllNotesOff = 123;
constexpr double kCentre = 0.05;  // semitones: a bend nearer the centre than this is none

// Includes `from` but not `to`: a note released on the very tick the pedal lifts is not held.
struct Interval {
    uint32_t from = 0;
    uint32_t to = 0;
};

// What one channel has in force while the events go by.
struct ChannelState {
    // These values hold until the file sends its own, so a note before any program change gets
    // program 0.
    uint8_t program = 0;
    uint8_t volume = 100;
    uint8_t expression = 127;
    uint8_t pan = 64;
    int rpn = 0x3FFF;                      // the registered parameter data entry sets; none at first
    double bend_range = 2;                 // semitones at full bend
    double bend = 0;                       // semitones now
    // An index and not a pointer, because the list may move in memory as bends are added.
    std::optional<std::size_t> open_bend;  // index in performance.bends
    uint32_t beyond_since = 0;             // when the bend went past a semitone
    std::optional<uint32_t> pedal_down;    // when the pedal went down
    std::vector<Interval> pedal;           // the pedal's held stretches
};

// Takes the events one by one through event(), which must see them in time order, and then a
// single finish(). It keeps references to the song, which has to outlive it, and nothing else may
// add or reorder notes or bends meanwhile.
class Pairing {
public:
    explicit Pairing(MidiSong& song) : song_(song), perf_(song.performance) {}

    void event(const RawEvent& e) {
        const int channel = e.status & 0x0F;
        ChannelState& c = channels_[static_cast<std::size_t>(channel)];
        switch (e.status >> 4) {
            case 0xC:
                c.program = e.data1;
                if (channel == kDrumChannel) ++perf_.drum_programs;
                break;
            case 0xB: controller(c, e.tick, e.data1, e.data2); break;
            case 0xE:
                ++perf_.bend_messages;
                // The two data bytes form a 14-bit value with its centre at 8192. With 96 and 0
                // that is 12288, or 4096 above the centre: half of the range, 1 semitone at the
                // usual 2.
                bend_to(c, channel, e.tick, ((e.data2 << 7 | e.data1) - 8192) / 8192.0 * c.bend_range);
                break;
            case 0x9:
                // A note-on with velocity 0 is a release in MIDI, so it falls through to note_off.
                if (e.data2 > 0) {
                    note_on(c, channel, e);
                    break;
                }
                [[fallthrough]];
            case 0x8: note_off(channel, e); break;
            default: break;
        }
    }

    // Closes what is still open at the end of the song, so song.end_tick must be set by now. A
    // return to the centre adds the last stretch of an open bend, and a pedal still down gets its
    // interval.
    void finish() {
        for (auto& [key, queue] : open_)
            for (std::size_t i : queue) {
                // The end is kept from falling before the onset.
                song_.notes[i].off = std::max(song_.end_tick, song_.notes[i].on);
                ++song_.notes_unended;
            }
        for (std::size_t ch = 0; ch < channels_.size(); ++ch) {
            ChannelState& c = channels_[ch];
            bend_to(c, static_cast<int>(ch), song_.end_tick, 0);
            if (c.pedal_down) c.pedal.push_back({*c.pedal_down, std::max(song_.end_tick, *c.pedal_down)});
        }
        // Comes last because it needs the final release of every note and the complete pedal
        // intervals.
        restrike_and_sustain();
    }

private:
    void controller(ChannelState& c, uint32_t tick, int number, int value) {
        switch (number) {
            case kVolume: c.volume = static_cast<uint8_t>(value); break;
            case kExpression: c.expression = static_cast<uint8_t>(value); break;
            case kPan:
                // Compared before it is stored, so a repeated value is no move.
                if (value != c.pan) ++perf_.pan_moves;
                c.pan = static_cast<uint8_t>(value);
                break;
            case kPedal: pedal(c, tick, value >= 64); break;
            // Each controller replaces its own seven bits and keeps the other half, so they may
            // come in either order. From 0x3FFF, both have to send 0 before data entry reaches the
            // bend range.
            case kRpnCoarse: c.rpn = (value << 7) | (c.rpn & 0x7F); break;
            case kRpnFine: c.rpn = (c.rpn & ~0x7F) | value; break;
            case kDataEntry:
                // The coarse value sets whole semitones and keeps the fraction; the fine one sets
                // hundredths and keeps the whole. A range of 2.5 becomes 12.5 after coarse 12,
                // then 12.25 after fine 25.
                if (c.rpn == 0) c.bend_range = value + std::fmod(c.bend_range, 1.0);
                break;
            case kDataEntryFine:
                if (c.rpn == 0) c.bend_range = std::floor(c.bend_range) + value / 100.0;
                break;
            case kAllSoundOff:
            // The channel number is found from the position of `c` in channels_, so `c` must be an
            // element of that array and not a copy.
            case kAllNotesOff: end_all(static_cast<int>(&c - channels_.data()), tick); break;
            // Lifts the pedal, centres the bend and restores expression; volume, pan, program and
            // bend range stay as they are.
            case kResetControllers:
                c.expression = 127;
                pedal(c, tick, false);
                bend_to(c, static_cast<int>(&c - channels_.data()), tick, 0);
                ++perf_.controllers[number];
                break;
            default: ++perf_.controllers[number]; break;
        }
    }

    // A second "down" while the pedal is down is ignored, so a pedal sending many values counts as
    // one press.
    void pedal(ChannelState& c, uint32_t tick, bool down) {
        if (down && !c.pedal_down) {
            c.pedal_down = tick;
            ++perf_.pedal_presses;
        } else if (!down && c.pedal_down) {
            c.pedal.push_back({*c.pedal_down, tick});
            c.pedal_down.reset();
        }
    }

    // First charges the time since the last message to the old bend, then puts the new value in
    // force. A bend to 2 semitones at tick 100 and back to 0 at tick 148 is opened at 100, gains
    // 48 held ticks and is closed. A swing from one side straight to the other stays one bend.
    void bend_to(ChannelState& c, int channel, uint32_t tick, double semitones) {
        const bool beyond = std::fabs(c.bend) > 1.0;
        if (c.open_bend) {
            Bend& b = perf_.bends[*c.open_bend];
            if (beyond) b.held_ticks += tick - c.beyond_since;
        }
        const bool away = std::fabs(semitones) >= kCentre;
        if (away && !c.open_bend) {
            c.open_bend = perf_.bends.size();
            perf_.bends.push_back({tick, static_cast<uint8_t>(channel), 0, 0});
        }
        if (c.open_bend) {
            Bend& b = perf_.bends[*c.open_bend];
            if (std::fabs(semitones) > std::fabs(b.semitones)) b.semitones = semitones;
        }
        if (!away) c.open_bend.reset();
        c.bend = semitones;
        // Moves on with every bend message, so successive stretches past a semitone add up without
        // being counted twice.
        c.beyond_since = tick;
    }

    void note_on(const ChannelState& c, int channel, const RawEvent& e) {
        MidiNote n;
        n.on = n.off = e.tick;
        n.channel = static_cast<uint8_t>(channel);
        n.key = e.data1;
        n.velocity = e.data2;
        // Half the divisor is added to round to the nearest: velocity 100, volume 100 and
        // expression 127 give 78.7, so 79. The clamp keeps a note at volume 0 in the song with
        // level 1.
        const int level = (e.data2 * c.volume * c.expression + 127 * 127 / 2) / (127 * 127);
        n.level = static_cast<uint8_t>(std::clamp(level, 1, 127));
        n.program = c.program;
        n.pan = c.pan;
        // open_ loses the note at its release, while by_key_ keeps it for the last pass.
        open_[{channel, e.data1}].push_back(song_.notes.size());
        by_key_[{channel, e.data1}].push_back(song_.notes.size());
        song_.notes.push_back(n);
    }

    // All notes off (or all sound off) ends every note the channel sounds.
    void end_all(int channel, uint32_t tick) {
        for (auto& [key, queue] : open_) {
            if (key.first != channel) continue;
            for (std::size_t i : queue) song_.notes[i].off = tick;
            // The emptied queue stays in the map, so note_off also has to test for an empty one.
            queue.clear();
        }
    }

    // A release ends the oldest note of its key still sounding.
    void note_off(int channel, const RawEvent& e) {
        auto it = open_.find({channel, e.data1});
        if (it == open_.end() || it->second.empty()) return;  // an off for no note
        song_.notes[it->second.front()].off = e.tick;
        it->second.pop_front();
    }

    // A key struck again while it sounds ends there, and the new note
    // sounds as long as the longer of the two would; the pedal then holds a
    // released note on to its own release or to the key's next note.
    void restrike_and_sustain() {
        for (auto& [key, indexes] : by_key_) {
            for (std::size_t k = 0; k + 1 < indexes.size(); ++k) {
                MidiNote& a = song_.notes[indexes[k]];
                MidiNote& b = song_.notes[indexes[k + 1]];
                // Notes struck on the same tick are left alone, as cutting the first would give it
                // no length. For 0 to 80 and 50 to 100, the first ends at 50 and the second keeps
                // 100. Going forward lets a lengthened end pass on to the next stroke.
                if (b.on > a.on && b.on < a.off) {
                    b.off = std::max(b.off, a.off);
                    a.off = b.on;
                    ++perf_.restruck;
                }
            }
            const ChannelState& c = channels_[static_cast<std::size_t>(key.first)];
            for (std::size_t k = 0; k < indexes.size(); ++k) {
                MidiNote& n = song_.notes[indexes[k]];
                const auto held = std::find_if(c.pedal.begin(), c.pedal.end(), [&](const Interval& p) {
                    return p.from <= n.off && n.off < p.to;
                });
                if (held == c.pedal.end()) continue;
                // Released at 100 under a pedal held from 80 to 200, a note lasts to 200, or to
                // 150 if its key is struck again there.
                uint32_t until = held->to;
                for (std::size_t m = k + 1; m < indexes.size(); ++m)
                    if (song_.notes[indexes[m]].on > n.on) {
                        until = std::min(until, song_.notes[indexes[m]].on);
                        break;
                    }
                if (until > n.off) {
                    n.off = until;
                    ++perf_.pedal_notes;
                }
            }
        }
    }

    MidiSong& song_;
    PerformanceEvents& perf_;
    std::array<ChannelState, 16> channels_{};
    std::map<std::pair<int, int>, std::deque<std::size_t>> open_;     // (channel, key) -> notes sounding
    std::map<std::pair<int, int>, std::vector<std::size_t>> by_key_;  // (channel, key) -> notes in order
};

}  // namespace

// Sorts the caller's events in place. On one tick `order` decides, then `sequence`, so the result
// does not depend on how the events were gathered.
void pair_notes(std::vector<RawEvent>& events, MidiSong& song) {
    std::stable_sort(events.begin(), events.end(), [](const RawEvent& a, const RawEvent& b) {
        if (a.tick != b.tick) return a.tick < b.tick;
        if (a.order != b.order) return a.order < b.order;
        return a.sequence < b.sequence;
    });
    Pairing pairing(song);
    for (const RawEvent& e : events) pairing.event(e);
    pairing.finish();
    // Must follow finish(), whose indexes point into the unsorted list. Notes alike in onset,
    // channel and key keep the order they were struck in.
    std::stable_sort(song.notes.begin(), song.notes.end(), [](const MidiNote& a, const MidiNote& b) {
        if (a.on != b.on) return a.on < b.on;
        if (a.channel != b.channel) return a.channel < b.channel;
        return a.key < b.key;
    });
}

}  // namespace midi_import
