/*
 * Builds a NotationScore from a ScoreMusic: measures from the bar grid, keys on the measures, a
 * part for each voice with melodic notes, and one drum part after them. Notes become LaneEvents,
 * cut_lane cuts these at the bar lines into Written values with ties and rests, and tuplets and
 * beams are then marked within each measure. The measures have to be laid first, since keys,
 * directions and notes are all placed against them. Source times are absolute, while offsets in a
 * measure count from its bar line. PercussionTimes decides for each note whether it goes to the
 * drums or to its voice's part.
 */
#include "melo/export/notation.h"

#include <algorithm>
#include <map>

#include "melo/export/score_parts.h"

namespace melo::notation {

namespace {

using Kind = melodine::ScoreChange::Kind;

// A note or chord of one lane, before it is cut into measures.
struct LaneEvent {
    // Absolute time, not yet relative to a measure.
    uint64_t start = 0;
    uint32_t length = 0;
    std::vector<Tone> tones;
};

// Divides before multiplying, so the result is exact when the unit divides the whole: 3/4 gives
// three quarters of a whole note. A unit of zero or less gives 0, which the caller has to handle.
uint32_t nominal_length(int beats, int unit) {
    return unit > 0 ? static_cast<uint32_t>(melodine::kUnitsPerWhole / static_cast<uint32_t>(unit) * beats)
                    : 0;
}

std::vector<Measure> lay_measures(const melodine::ScoreMusic& music) {
    std::vector<Measure> measures;
    // 0/0 equals no real signature, so the first measure shows its time.
    std::pair<int, int> shown{0, 0};
    const auto& grid = music.grid;
    // A first bar shorter than its signature is a pickup, but only if more bars follow. It is
    // numbered 0 and marked implicit, so the first full bar is number 1.
    const bool pickup = grid.size() > 1 && grid.front().length < grid.front().nominal;
    for (const melodine::ScoreBar& b : grid) {
        if (b.length == 0) continue;  // two bar lines together hold no measure
        Measure m;
        m.number = static_cast<int>(measures.size()) + (pickup ? 0 : 1);
        m.implicit = pickup && measures.empty();
        m.start = b.start;
        m.length = b.length;
        m.beats = b.beats;
        m.beat_unit = b.beat_unit;
        if (std::pair<int, int>{b.beats, b.beat_unit} != shown) m.time = shown = {b.beats, b.beat_unit};
        measures.push_back(m);
    }
    // Music past the last bar as written goes on in bars of its signature.
    uint64_t end = music.end;
    // A note may sound past the stated end, and the measures must cover it.
    for (const melodine::ScoreNote& n : music.notes) end = std::max(end, n.start + n.length);
    if (measures.empty()) shown = {music.beats, music.beat_unit};
    // At least 1, because a length of 0 would keep the loop below from ever reaching the end.
    const uint32_t bar = std::max<uint32_t>(nominal_length(shown.first, shown.second), 1);
    // Runs at least once when the grid gave nothing, so even empty music has one measure. Later
    // code relies on that when it takes measures[0].
    while (measures.empty() || measures.back().start + measures.back().length < end) {
        Measure m;
        m.number = measures.empty() ? 1 : measures.back().number + 1;
        m.start = measures.empty() ? 0 : measures.back().start + measures.back().length;
        m.length = bar;
        m.beats = shown.first;
        m.beat_unit = shown.second;
        if (measures.empty()) m.time = shown;
        measures.push_back(m);
    }
    return measures;
}

// The measure `time` falls in, the last one for a time past the end.
std::size_t measure_at(const std::vector<Measure>& measures, uint64_t time) {
    // With measures starting at 0, 96 and 192, time 95 gives index 0, time 96 gives 1 and time 500
    // gives 2: a time on a bar line belongs to the measure that begins there.
    std::size_t i = 0;
    while (i + 1 < measures.size() && measures[i + 1].start <= time) ++i;
    return i;
}

void place_keys(const melodine::ScoreMusic& music, std::vector<Measure>& measures) {
    std::map<std::size_t, int> keys;  // measure -> sharps; a later change there wins
    // The opening key goes in first, so that a change at time 0 replaces it.
    keys[0] = key_sharps(music.key_offset, music.key_text);
    for (const melodine::ScoreChange& c : music.changes) {
        if (c.kind != Kind::key) continue;
        std::size_t i = measure_at(measures, c.time);
        // A key changed inside a bar is shown from the next one.
        if (c.time > measures[i].start && i + 1 < measures.size()) ++i;
        keys[i] = key_sharps(c.value, c.text);
    }
    int in_force = 0;
    // Empty rather than 0, so that the first measure shows its key even when it has no sharps or
    // flats.
    std::optional<int> shown;
    for (std::size_t i = 0; i < measures.size(); ++i) {
        const auto it = keys.find(i);
        if (it != keys.end()) in_force = it->second;
        // The key is set where it differs from the one before, but key_in_force goes on each
        // measure, so that notes can be spelt without looking back.
        if (shown != in_force) measures[i].key = in_force;
        shown = in_force;
        measures[i].key_in_force = in_force;
    }
}

// One rest may need several values. They follow one another from `offset`, and the empty tones are
// what makes them rests.
std::vector<Written> rests(uint32_t offset, uint32_t length) {
    std::vector<Written> out;
    for (const auto& [piece, value] : split_length(length)) {
        Written w;
        w.offset = offset;
        w.duration = piece;
        w.value = value;
        out.push_back(w);
        offset += piece;
    }
    return out;
}

// Runs of triplet values become tuplets, each closed where its notes fill a
// plain value (three eighths, a quarter and an eighth, ...).
void mark_tuplets(std::vector<Written>& lane) {
    std::size_t first = 0;
    uint32_t sum = 0;
    bool open = false;
    // Closes the run from `first` to `last`, both included, and resets the sum so the next triplet
    // value starts a new tuplet.
    auto close = [&](std::size_t last) {
        lane[first].tuplet_start = true;
        lane[first].tuplet_size = static_cast<int>(last - first + 1);
        lane[last].tuplet_stop = true;
        open = false;
        sum = 0;
    };
    for (std::size_t i = 0; i < lane.size(); ++i) {
        if (!lane[i].value.triplet) {
            // A plain value ends the run even if its sum is not plain yet, and the tuplet stops at
            // the entry before.
            if (open) close(i - 1);
            continue;
        }
        if (!open) first = i, open = true;
        sum += lane[i].duration;
        // Three triplet eighths add up to a third, two thirds and then a whole quarter, so the
        // third one closes the tuplet.
        if (is_plain(sum)) close(i);
    }
    if (open) close(lane.size() - 1);
}

// The length a beam spans: a beat, a dotted quarter in compound time.
uint32_t beam_span(int beats, int unit) {
    // 6/8 and 3/8 both give a dotted quarter, that is one and a half times kDivisions.
    if (unit == 8 && beats % 3 == 0) return 3 * kDivisions / 2;
    // 4/4 gives a quarter and 2/2 a half. A sixteenth beat is raised to an eighth, and a unit of
    // zero falls back to a quarter.
    return unit > 0 ? std::max<uint32_t>(kDivisions * 4 / static_cast<uint32_t>(unit), kDivisions / 2)
                    : kDivisions;
}

// Notes of an eighth or shorter in one beat, with no rest between, share a beam.
void mark_beams(std::vector<Written>& lane, uint32_t span) {
    std::size_t first = 0;
    // Works on the half-open range [from, to). A single note gets no beam and keeps its flag, and
    // an empty range does nothing.
    auto close = [&lane](std::size_t from, std::size_t to) {
        if (to - from < 2) return;
        lane[from].beam = Written::Beam::begin;
        for (std::size_t i = from + 1; i + 1 < to; ++i) lane[i].beam = Written::Beam::more;
        lane[to - 1].beam = Written::Beam::end;
    };
    // Goes one step past the last note, so that a group reaching the end of the lane is closed
    // too.
    for (std::size_t i = 0; i <= lane.size(); ++i) {
        // The last test wants the whole note within one span. With a span of 24, a note at 18
        // lasting 12 ends in the next span (29 / 24 is 1), so it is not beamed.
        const bool beamable = i < lane.size() && !lane[i].tones.empty() && lane[i].value.type >= 4 &&
                              lane[i].offset / span == (lane[i].offset + lane[i].duration - 1) / span;
        const bool same_beat = beamable && i > first && lane[first].offset / span == lane[i].offset / span;
        if (same_beat) continue;
        close(first, i);
        // A note that cannot be beamed ends the group and stays out of the next one, which may
        // begin right after it.
        first = beamable ? i : i + 1;
    }
}

// One lane's events cut at the bar lines: ties where a note crosses one,
// rests in the gaps, a measure rest for an empty measure when `fill`.
std::vector<std::vector<Written>> cut_lane(const std::vector<LaneEvent>& events,
                                           const std::vector<Measure>& measures, bool fill) {
    std::vector<std::vector<Written>> out(measures.size());
    // The first event that may still sound in the current measure. It moves forward only, so the
    // events must come in order of their start.
    std::size_t next = 0;
    for (std::size_t mi = 0; mi < measures.size(); ++mi) {
        const Measure& m = measures[mi];
        const uint64_t end = m.start + m.length;
        std::vector<Written>& lane = out[mi];
        // How far the lane is written so far; whatever lies between this and the next note becomes
        // a rest.
        uint64_t at = m.start;
        while (next < events.size() && events[next].start + events[next].length <= m.start) ++next;
        for (std::size_t e = next; e < events.size() && events[e].start < end; ++e) {
            const LaneEvent& ev = events[e];
            // A note held over from an earlier measure begins at the bar line here, and one that
            // overlaps the note before begins where that one ends. If nothing is left of it, it is
            // skipped.
            const uint64_t from = std::max({ev.start, m.start, at});
            const uint64_t to = std::min<uint64_t>(ev.start + ev.length, end);
            if (to <= from) continue;
            if (from > at) {
                auto gap = rests(static_cast<uint32_t>(at - m.start), static_cast<uint32_t>(from - at));
                lane.insert(lane.end(), gap.begin(), gap.end());
            }
            // A length that no single note value covers comes back as several pieces, joined by
            // ties.
            const auto pieces = split_length(static_cast<uint32_t>(to - from));
            auto offset = static_cast<uint32_t>(from - m.start);
            for (std::size_t p = 0; p < pieces.size(); ++p) {
                Written w;
                w.offset = offset;
                w.duration = pieces[p].first;
                w.value = pieces[p].second;
                w.tones = ev.tones;
                w.tie_stop = p > 0 || from > ev.start;
                // A note that crosses one bar line has a tie start on its last piece before the
                // line and a tie stop on its first piece after it.
                w.tie_start = p + 1 < pieces.size() || ev.start + ev.length > to;
                lane.push_back(w);
                offset += w.duration;
            }
            at = to;
        }
        // Without `fill` the measure stays empty and a writer can pass over it, so further drum
        // lanes don't fill the staff with rests.
        if (lane.empty() && !fill) continue;
        if (lane.empty()) {
            Written w;
            w.duration = m.length;
            w.value = split_length(m.length).front().second;
            w.measure_rest = true;
            lane.push_back(w);
            continue;
        }
        if (at < end) {
            auto gap = rests(static_cast<uint32_t>(at - m.start), static_cast<uint32_t>(end - at));
            lane.insert(lane.end(), gap.begin(), gap.end());
        }
        // Comes after the rests are in, because a triplet rest counts towards its tuplet and a
        // rest breaks a beam. Working on one measure at a time keeps both from crossing a bar
        // line.
        mark_tuplets(lane);
        mark_beams(lane, beam_span(m.beats, m.beat_unit));
    }
    return out;
}

// The drums of every voice in one part: notes that start and end together
// make a chord, and chords that overlap go into lanes of their own.
std::vector<std::vector<LaneEvent>> drum_lanes(const melodine::ScoreMusic& music,
                                               const PercussionTimes& percussion, std::vector<int>& drums) {
    // The key orders the chords by start and then by length, and the lanes below depend on that
    // order.
    std::map<std::pair<uint64_t, uint32_t>, LaneEvent> chords;
    for (std::size_t i = 0; i < music.notes.size(); ++i) {
        const melodine::ScoreNote& n = music.notes[i];
        const int drum = percussion.drum_of(n);
        if (drum < 0 || n.length == 0) continue;
        // Drums are listed in order of first appearance.
        if (std::find(drums.begin(), drums.end(), drum) == drums.end()) drums.push_back(drum);
        LaneEvent& chord = chords[{n.start, n.length}];
        chord.start = n.start;
        chord.length = n.length;
        // Two voices striking the same drum at once for the same length give one notehead, which
        // keeps the index of the first note.
        const bool doubled = std::any_of(chord.tones.begin(), chord.tones.end(),
                                         [drum](const Tone& t) { return t.pitch == drum; });
        if (!doubled) chord.tones.push_back({drum, static_cast<int>(i)});
    }
    std::vector<std::vector<LaneEvent>> lanes;
    std::vector<uint64_t> lane_end;
    for (auto& [key, chord] : chords) {
        std::sort(chord.tones.begin(), chord.tones.end(),
                  [](const Tone& a, const Tone& b) { return a.pitch < b.pitch; });
        // Takes the first lane that is free. With chords at 0 to 48 and 24 to 48, the second goes
        // to lane 1; one that starts at 48 returns to lane 0, since an end equal to a start is no
        // overlap.
        std::size_t lane = 0;
        while (lane < lanes.size() && lane_end[lane] > chord.start) ++lane;
        if (lane == lanes.size()) lanes.emplace_back(), lane_end.push_back(0);
        lane_end[lane] = chord.start + chord.length;
        lanes[lane].push_back(std::move(chord));
    }
    return lanes;
}

// The General MIDI set's melodic instruments are GM001 to GM128.
int general_midi_program(const std::string& name) {
    // Exactly GM and three digits: GM025 gives 25, while GM000, GM129 and other names give 0,
    // meaning no program.
    if (name.size() != 5 || name.compare(0, 2, "GM") != 0) return 0;
    int program = 0;
    for (std::size_t i = 2; i < 5; ++i) {
        if (name[i] < '0' || name[i] > '9') return 0;
        program = program * 10 + (name[i] - '0');
    }
    return program >= 1 && program <= 128 ? program : 0;
}

std::string dynamics_mark(int velocity) {
    static const std::pair<int, const char*> kMarks[] = {{28, "ppp"}, {40, "pp"}, {52, "p"},  {66, "mp"},
                                                         {80, "mf"},  {96, "f"},  {112, "ff"}};
    // The limits are inclusive, so 80 is mf and 81 is f; above 112 the mark is fff.
    for (const auto& [limit, mark] : kMarks)
        if (velocity <= limit) return mark;
    return "fff";
}

void add_direction(Part& part, const std::vector<Measure>& measures, uint64_t time, Direction d) {
    const std::size_t mi = measure_at(measures, time);
    // The inner minimum keeps a time before the first measure from wrapping below zero, and the
    // outer one holds a time past the last measure at its end.
    d.offset = static_cast<uint32_t>(
        std::min<uint64_t>(time - std::min(time, measures[mi].start), measures[mi].length));
    part.measures[mi].directions.push_back(std::move(d));
}

// The changes of the part's own voice, and the tempo and markers on the top part.
void place_directions(const melodine::ScoreMusic& music, const PercussionTimes& percussion,
                      const std::vector<Measure>& measures, Part& part, bool top) {
    for (const melodine::ScoreChange& c : music.changes) {
        const bool own = c.voice == part.voice;
        switch (c.kind) {
            case Kind::tempo:
                if (top) add_direction(part, measures, c.time, {Direction::Kind::tempo, 0, c.value, {}});
                break;
            case Kind::marker:
                if (top) add_direction(part, measures, c.time, {Direction::Kind::marker, 0, c.value, {}});
                break;
            case Kind::instrument:
                if (!own) break;
                // The first instrument found names the part itself and prints no direction; later
                // ones become directions. The part's track name therefore has to be made after
                // this has run.
                if (part.instrument.empty()) {
                    part.instrument = instrument_name(c.text);
                    part.program = general_midi_program(part.instrument);
                    break;
                }
                add_direction(part, measures, c.time,
                              {Direction::Kind::instrument, 0, c.value, instrument_name(c.text)});
                break;
            case Kind::side:
                if (own) add_direction(part, measures, c.time, {Direction::Kind::side, 0, c.value, {}});
                break;
            default: break;
        }
    }
    // Without a tempo change at time 0, the music's own tempo is put at the start, so the top part
    // opens with one.
    if (top && std::none_of(music.changes.begin(), music.changes.end(), [](const melodine::ScoreChange& c) {
            return c.kind == Kind::tempo && c.time == 0;
        }))
        part.measures[0].directions.insert(part.measures[0].directions.begin(),
                                           {Direction::Kind::tempo, 0, music.tempo, {}});
    // Velocities: the sound wherever one changes, a mark where it reaches another level.
    int velocity = -1;
    // Velocities 70, 75 and 90 give an mf, then a change of sound with empty text, as 75 is still
    // mf, and then an f.
    std::string mark;
    for (const melodine::ScoreNote& n : music.notes) {
        if (n.voice != part.voice || percussion.drum_of(n) >= 0 || n.velocity == velocity) continue;
        velocity = n.velocity;
        const std::string level = dynamics_mark(velocity);
        add_direction(part, measures, n.start,
                      {Direction::Kind::dynamics, 0, velocity, level != mark ? level : std::string()});
        mark = level;
    }
    // Writers walk the directions in one pass, so they must be in order of offset. The stable sort
    // keeps those at the same offset in the order they were added.
    for (PartMeasure& pm : part.measures)
        std::stable_sort(pm.directions.begin(), pm.directions.end(),
                         [](const Direction& a, const Direction& b) { return a.offset < b.offset; });
}

Part melody_part(const melodine::ScoreMusic& music, const PercussionTimes& percussion,
                 const std::vector<Measure>& measures, int voice) {
    Part part;
    part.voice = voice;
    std::vector<LaneEvent> events;
    std::vector<int> pitches;
    for (std::size_t i = 0; i < music.notes.size(); ++i) {
        const melodine::ScoreNote& n = music.notes[i];
        // Notes without length can't be written, and drum notes in this voice belong to the drum
        // part.
        if (n.voice != voice || n.length == 0 || percussion.drum_of(n) >= 0) continue;
        events.push_back({n.start, n.length, {{n.pitch, static_cast<int>(i)}}});
        pitches.push_back(n.pitch);
    }
    // One clef for the whole part, chosen from all its pitches.
    part.clef = clef_for(pitches);
    part.measures.resize(measures.size());
    const auto lane = cut_lane(events, measures, true);
    for (std::size_t m = 0; m < measures.size(); ++m) part.measures[m].lanes.push_back(lane[m]);
    return part;
}

}  // namespace

NotationScore build_notation(const melodine::ScoreMusic& music) {
    NotationScore score;
    score.title = music.title;
    score.composer = music.composer;
    score.remark = music.remark;
    score.tempo = music.tempo;
    score.measures = lay_measures(music);
    place_keys(music, score.measures);

    const PercussionTimes percussion(music);
    // A voice gets a part only if it has a note with length that is not a drum; voices from 16 up
    // are left out.
    std::vector<bool> melodic(16, false);
    for (const melodine::ScoreNote& n : music.notes)
        if (n.voice < 16 && n.length > 0 && percussion.drum_of(n) < 0) melodic[n.voice] = true;
    for (int v = 0; v < 16; ++v) {
        if (!melodic[static_cast<std::size_t>(v)]) continue;
        Part part = melody_part(music, percussion, score.measures, v);
        // The first part made is the top one and carries tempo and markers. This has to come
        // before the name, which uses the instrument found here.
        place_directions(music, percussion, score.measures, part, score.parts.empty());
        part.name = voice_track_name(v, part.instrument);
        score.parts.push_back(std::move(part));
    }
    Part drums;
    drums.percussion = true;
    drums.clef = Clef::percussion;
    drums.name = "Drums";
    const auto lanes = drum_lanes(music, percussion, drums.drums);
    if (!lanes.empty()) {
        drums.measures.resize(score.measures.size());
        for (std::size_t l = 0; l < lanes.size(); ++l) {
            // The first lane fills empty measures with rests, so that the part has something to
            // write in each; the others stay empty there.
            const auto cut = cut_lane(lanes[l], score.measures, l == 0);
            for (std::size_t m = 0; m < score.measures.size(); ++m) drums.measures[m].lanes.push_back(cut[m]);
        }
        // The drums carry tempo and markers only when no melodic part has done so. It must happen
        // before the part is moved away.
        if (score.parts.empty()) place_directions(music, percussion, score.measures, drums, true);
        score.parts.push_back(std::move(drums));
    }
    // Numbered once the parts are complete, so that the ids run from P1 without gaps.
    for (std::size_t p = 0; p < score.parts.size(); ++p) score.parts[p].id = "P" + std::to_string(p + 1);
    return score;
}

}  // namespace melo::notation
