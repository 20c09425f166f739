/*
 * Converts the score's music into the picture the piano roll is drawn from, with score units
 * turned into module ticks by one clock. Changes are read before notes, so the first instrument of
 * a voice is known when its name is made.
 */
#include "melo/score_roll.h"

#include "melo/score_midi.h"
#include "compiler/score_time.h"

namespace melo {

fm::RollPicture score_roll(const melodine::ScoreMusic& m, const std::string& name) {
    const melodine::ScoreClock clock(m);
    fm::RollPicture p;
    p.title = m.title.empty() ? name : m.title;
    p.composer = m.composer;
    p.ticks_per_second = m.tick_rate;
    p.end_tick = clock.tick(melodine::music_end(m));
    std::array<std::string, 16> instrument;
    for (const melodine::ScoreChange& c : m.changes) {
        if (c.kind == melodine::ScoreChange::Kind::instrument && c.voice < 16 && instrument[c.voice].empty())
            instrument[c.voice] = c.text;
        if (c.kind == melodine::ScoreChange::Kind::marker)
            p.markers.emplace_back(clock.tick(c.time), c.value);
    }
    p.voice_names.resize(16);
    const PercussionTimes percussion(m);
    for (const melodine::ScoreNote& n : m.notes) {
        fm::RollNote r;
        r.voice = n.voice;
        r.pitch = n.pitch;
        r.velocity = n.velocity;
        r.start = clock.tick(n.start);
        // The end is converted as a time of its own rather than as a length, so a note ending
        // where another starts meets it on the same tick, even across a tempo switch.
        r.end = clock.tick(n.start + n.length);
        if (percussion.drum_of(n) >= 0) r.drum = n.channel - 11;
        p.notes.push_back(r);
        // A voice is named at its first note; silent ones keep an empty name.
        if (n.voice < 16 && p.voice_names[n.voice].empty())
            p.voice_names[n.voice] = voice_track_name(n.voice, instrument[n.voice]);
    }
    const uint64_t end = melodine::music_end(m);
    // A bar starting right at the end is dropped, but one at 0 stays even when the music is empty.
    for (const melodine::ScoreBar& b : m.grid)
        if (b.start < end || b.start == 0) p.bars.push_back({b.number, clock.tick(b.start)});
    return p;
}

}  // namespace melo
