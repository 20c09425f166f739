/*
 * Runs the import from bytes to score text and words its report. Notes pass from ticks to grid
 * units, then to times counted from the timeline's origin, and are spread over voices that receive
 * sides and velocities before the writer sees them. Each stage reads what earlier ones left in the
 * report, so the order matters: the key is settled before pitches are moved, and the loss lines
 * are written after the sides are chosen but before the bars are moved into the plan.
 * format_report later turns the finished report into lines of text.
 */
#include "importers/midi/midi_import.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "importers/midi/arrangement.h"
#include "importers/midi/loss_report.h"
#include "importers/midi/pan_sides.h"
#include "importers/midi/velocity_phrases.h"
#include "importers/midi/score_writer.h"
#include "importers/midi/smf_reader.h"
#include "importers/midi/timeline.h"

namespace midi_import {
namespace {

// A share of the pitched notes, drums not counted. With 250 of them the limit is 2.5, so a stated
// key missing 2 stays and one missing 3 goes to fit_key.
constexpr double kStatedKeyMiss = 0.01;

// The first key signature decides, and later ones are not looked at. Without one, each pitch class
// is weighted by its length on the grid, so held notes count for more than passing ones. Drum
// notes are left out because their keys choose sounds, not pitches.
Key choose_key(const MidiSong& song, const Quantised& q, bool& estimated) {
    estimated = song.keys.empty();
    if (!estimated) return key_from_signature(song.keys.front().sharps);
    std::vector<KeyWeight> weights;
    for (const GridNote& g : q.notes) {
        const MidiNote& n = song.notes[g.source];
        if (n.channel != kDrumChannel) weights.push_back({n.key % 12, static_cast<double>(g.end - g.start)});
    }
    return estimate_key(weights);
}

// An empty whole counts as 100 %, so a file without notes reports no loss and nothing is divided
// by zero.
std::string percent(std::size_t part, std::size_t whole) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f %%",
                  whole ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 100.0);
    return buffer;
}

// Refused before any work: a song longer than the options allow.
bool within_length(const MidiSong& song, uint64_t max_quarters, std::string& error) {
    // A division of 0 is raised to 1 to keep the division below defined.
    const uint64_t division = std::max<uint32_t>(song.division, 1);
    // Rounded up, so a started quarter counts: 97 ticks at 96 a quarter make 2. The sum is taken
    // in 64 bits, where a late end tick cannot wrap round.
    const uint64_t quarters = (uint64_t{song.end_tick} + division - 1) / division;
    if (quarters <= max_quarters) return true;
    error = "the song is " + std::to_string(quarters) + " quarter notes long, more than the " +
            std::to_string(max_quarters) + " an import takes (--max-quarters raises it)";
    return false;
}

}  // namespace

bool import_midi(std::span<const uint8_t> bytes, const ImportOptions& options, ImportResult& result,
                 std::string& error) {
    // Cleared first, and both refusals come before anything is filled in, so a false return leaves
    // an empty result and the reason in `error`.
    result = ImportResult{};
    MidiSong song;
    if (!read_smf(bytes, song, error) || !within_length(song, options.max_quarters, error)) return false;
    ImportReport& r = result.report;
    r.notes_in = song.notes.size();
    const Quantised q = quantise(song);
    r.grid = q.grid;
    r.largest_shift = q.largest_shift;
    r.key = choose_key(song, q, r.key_estimated);
    // A key the file states stays unless its octaves miss more than
    // kStatedKeyMiss of the notes; an estimated one may move to reach the
    // lowest notes.
    {
        std::vector<int> pitches;
        for (const MidiNote& n : song.notes)
            if (n.channel != kDrumChannel) pitches.push_back(n.key);
        // With no pitched notes both sides are zero and a stated key stays.
        const bool stays = !r.key_estimated && static_cast<double>(outside_key(r.key, pitches)) <=
                                                   kStatedKeyMiss * static_cast<double>(pitches.size());
        const Key fitted = stays ? r.key : fit_key(r.key, pitches);
        if (fitted.offset != r.key.offset) {
            // Worded before r.key is replaced, since the name and the number of missed notes
            // belong to the old key.
            r.notes.push_back("written in " + fitted.name() + " rather than " + r.key.name() +
                              (r.key_estimated ? "" : ", the file's key") + ", whose octaves miss " +
                              std::to_string(outside_key(r.key, pitches)) + " of the lowest notes");
            r.key = fitted;
        }
    }

    // UINT32_MAX means that no note was seen; such a song starts at 0.
    uint32_t first_onset = UINT32_MAX;
    for (const GridNote& g : q.notes) first_onset = std::min(first_onset, g.start);
    if (first_onset == UINT32_MAX) first_onset = 0;
    Timeline timeline = build_timeline(song, q.grid, first_onset, q.end);
    r.origin = timeline.origin;

    std::vector<PlacedNote> placed;
    for (const GridNote& g : q.notes) {
        const MidiNote& m = song.notes[g.source];
        PlacedNote p;
        // These are unsigned subtractions, so they rely on an origin no later than any note's
        // start.
        p.start = g.start - timeline.origin;
        p.end = g.end - timeline.origin;
        p.key = m.key;
        p.level = m.level;
        p.program = m.program;
        p.channel = m.channel;
        p.pan = m.pan;
        p.source = g.source;
        p.percussive = m.channel == kDrumChannel;
        // Recorded before any octave move, so the reference keeps the file's own pitch even where
        // the score writes another octave.
        result.reference.push_back({p.start, p.key, p.drum()});
        if (!p.drum()) {
            Spelled s;
            if (!spell(p.key, r.key, s)) {
                // Whole octaves keep the pitch class. The window is 96 semitones wide, so a step
                // of 12 cannot jump across it: with offset 0 it runs from 21 to 116, key 20
                // becomes 32 and key 120 becomes 108.
                int k = p.key;
                while (k < 21 + r.key.offset) k += 12;
                while (k > 21 + r.key.offset + 95) k -= 12;
                p.key = static_cast<uint8_t>(k);
                ++r.moved_octaves;
            }
        }
        placed.push_back(p);
    }
    Arrangement a = arrange(placed);
    r.notes_out = a.kept;
    r.merged = a.merged;
    r.dropped_polyphony = a.dropped_polyphony;
    r.cut_short = a.cut_short;
    r.percussion = a.percussion;
    r.voices = a.voices.size();
    r.flams = a.flams;
    r.dropped_at = a.dropped_at;
    // Works on the voices in place and has to come before loss_lines, which prints the number of
    // switches.
    r.side_switches = choose_sides(a.voices);
    choose_velocities(a.voices);
    r.losses = loss_lines(song, r, timeline.bars, timeline.origin);

    // The timeline and the arrangement may give the same remark; its first appearance is kept, in
    // order.
    std::set<std::string> seen;
    for (const std::string& n : timeline.notes)
        if (seen.insert(n).second) r.notes.push_back(n);
    for (const std::string& n : a.notes)
        if (seen.insert(n).second) r.notes.push_back(n);
    if (song.notes_unended)
        r.notes.push_back(std::to_string(song.notes_unended) +
                          " notes never ended; they end with their track");

    ScorePlan plan;
    // The first named track gives the title, and the option steps in when no track has a name.
    plan.title = !song.track_names.empty() ? song.track_names.front() : options.fallback_title;
    plan.remark =
        !song.copyright.empty() ? song.copyright : (song.texts.empty() ? std::string() : song.texts.front());
    plan.key = r.key;
    plan.tempo = timeline.opening_tempo;
    plan.percussion = a.percussion;
    // The list opens with the tempo at 0, then takes the bars that carry one; a bar's tempo of 0
    // means no change. It is read here because the bars are moved away just below.
    result.tempos.push_back({0, timeline.opening_tempo});
    for (const Bar& b : timeline.bars)
        if (b.tempo) result.tempos.push_back({b.start, b.tempo});
    plan.bars = std::move(timeline.bars);
    plan.voices = std::move(a.voices);
    // The comments copy r.notes and r.losses, so a remark added to the report after this point
    // would be missing from the score.
    plan.comments.push_back("Imported from a MIDI file: " + std::to_string(r.notes_out) + " of its " +
                            std::to_string(r.notes_in) + " notes, on a grid of " + r.grid.name() + ".");
    plan.comments.push_back("Key " + r.key.name() +
                            (r.key_estimated ? ", estimated from the notes." : ", from the key signature."));
    if (a.percussion) plan.comments.emplace_back("Percussion mode: the drums are on channels 12 to 16.");
    for (const std::string& n : r.notes) plan.comments.push_back("Note: " + n + ".");
    if (!r.losses.empty()) plan.comments.emplace_back("Not as in the file:");
    for (const std::string& n : r.losses) plan.comments.push_back("  " + n + ".");
    result.score = write_score(plan);
    return true;
}

// Remarks are marked "note:", while losses follow the name directly. The largest shift is shown in
// units and, divided by kQuarter, as a part of a quarter.
std::string format_report(const std::string& name, const ImportReport& r) {
    std::string s = name + ": " + std::to_string(r.notes_in) + " notes in, " + std::to_string(r.notes_out) +
                    " out (" + percent(r.notes_out, r.notes_in) + ")\n";
    s += name + ": merged doublings " + std::to_string(r.merged) + ", dropped for polyphony " +
         std::to_string(r.dropped_polyphony) + ", moved by octaves " + std::to_string(r.moved_octaves) +
         ", held notes cut short (kept) " + std::to_string(r.cut_short) + "\n";
    char shift[96];
    std::snprintf(shift, sizeof shift, "%.1f units (%.3f of a quarter)", r.largest_shift,
                  r.largest_shift / kQuarter);
    s += name + ": grid " + r.grid.name() + ", largest timing shift " + shift + "\n";
    s += name + ": " + (r.percussion ? "percussion" : "melody") + " mode, " + std::to_string(r.voices) +
         (r.voices == 1 ? " voice, key " : " voices, key ") + r.key.name() +
         (r.key_estimated ? " (estimated)" : "") + "\n";
    for (const std::string& n : r.notes) s.append(name).append(": note: ").append(n).append("\n");
    for (const std::string& n : r.losses) s.append(name).append(": ").append(n).append("\n");
    return s;
}

}  // namespace midi_import
