/*
 * Writes a ScorePlan as score text: comments and directives first, then each voice bar by bar.
 * VoiceWriter cuts a bar into tokens, with decompose splitting notes and rests into writable
 * lengths; BarRenderer turns the tokens into words, and VoiceWriter::lines packs these into lines
 * up to kLineLimit. Octave marks are relative, so VoiceState must follow exactly what has been
 * written, including at line breaks. Timing gathers the melodic notes of all voices and has to be
 * complete and sorted before the first voice is written.
 */
#include "importers/midi/score_writer.h"

#include "importers/midi/midi_song.h"
#include "importers/midi/velocity_phrases.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstdio>
#include <map>
#include <optional>
#include <set>

namespace midi_import {
namespace {

// One written note or rest: a length that one note character and its
// marks can say.
struct Piece {
    uint32_t length = 0;
    // Stays 0 for a dotted quarter as well, which is written with its dot and no marks.
    int quarters = 0;   // 1 or more: a quarter held on by '-' marks
    bool dot = false;   // the dot comes before the marks
    std::string marks;  // "/", "T/", ...
};

struct ShortPiece {
    uint32_t length;
    bool dot;
    const char* marks;
    bool triplet;
};

// Lengths in units of 480 to a quarter. Each '/' halves, the dot adds half and 'T' takes two
// thirds: "//" is 120, dotted 180, "T//" 80. Every length is a multiple of 5, on which decompose
// relies.
constexpr std::array<ShortPiece, 13> kShortPieces = {{{240, false, "/", false},
                                                      {120, false, "//", false},
                                                      {60, false, "///", false},
                                                      {30, false, "////", false},
                                                      {15, false, "/////", false},
                                                      {360, true, "/", false},
                                                      {180, true, "//", false},
                                                      {90, true, "///", false},
                                                      {160, false, "T/", true},
                                                      {80, false, "T//", true},
                                                      {40, false, "T///", true},
                                                      {20, false, "T////", true},
                                                      {320, false, "T", true}}};

// The fewest pieces that fill [from, to) of a bar, positions counted from
// the bar's nominal start: whole quarters only from a beat, shorter notes
// within one beat, and a triplet on its own grid.
std::vector<Piece> decompose(uint32_t from, uint32_t to, bool rest) {
    const uint32_t span = to - from;
    // Works backwards over positions 5 units apart: cost[i] is the least cost of filling from step
    // i to the end, and choice[i] the first piece on that way. The last step is the end itself and
    // costs nothing.
    const std::size_t steps = span / 5 + 1;
    std::vector<double> cost(steps, 1e18);
    std::vector<Piece> choice(steps);
    cost[steps - 1] = 0;
    for (std::size_t i = steps - 1; i-- > 0;) {
        const uint32_t pos = from + static_cast<uint32_t>(i) * 5;
        const uint32_t left = to - pos;
        auto consider = [&](const Piece& p, double c) {
            if (p.length > left || p.length % 5) return;
            const std::size_t next = i + p.length / 5;
            // Strictly less, so of equal ways the one considered first stays. A step from which
            // the end cannot be reached keeps its 1e18.
            if (cost[next] + c < cost[i]) cost[i] = cost[next] + c, choice[i] = p;
        };
        if (pos % 480 == 0) {
            // Only a note can be held on by '-', so a long rest becomes one quarter rest after
            // another.
            const uint32_t most = rest ? 1 : left / 480;
            // The cost is the same for any number of quarters, so a note of 1920 units from a beat
            // is one piece rather than four tied ones.
            for (uint32_t k = 1; k <= most; ++k) consider({480 * k, static_cast<int>(k), false, ""}, 1.0);
            consider({720, 0, true, ""}, 1.2);
        }
        for (const ShortPiece& s : kShortPieces) {
            const bool quarter_triplet = s.length == 320;
            if (quarter_triplet) {
                // Starts at 0, 320 or 640 within a half note. The middle one runs from 320 to 640,
                // across the beat, and so has to be handled before the test that keeps shorter
                // notes within one beat.
                if (pos % 320 == 0 && pos % 960 + 320 <= 960) consider({320, 0, false, s.marks}, 1.1);
                continue;
            }
            // A note from 360 to 600 therefore becomes two pieces of 120, split at the beat.
            if (pos % 480 + s.length > 480) continue;
            if (s.triplet && pos % s.length) continue;
            // The surcharge prefers plain lengths when the number of pieces is equal, yet one
            // dotted piece still beats two plain ones: 360 units cost 1.1 dotted against 2.0 as
            // 240 + 120.
            consider({s.length, 0, s.dot, s.marks}, s.triplet || s.dot ? 1.1 : 1.0);
        }
    }
    std::vector<Piece> out;
    // Follows the choices forward. If nothing fills the span, the first cost is still 1e18 and the
    // list comes back empty.
    for (std::size_t i = 0; i + 1 < steps && cost[i] < 1e17;) {
        out.push_back(choice[i]);
        i += choice[i].length / 5;
    }
    return out;
}

struct Token {
    enum class Kind { note, rest, switches, no_check } kind = Kind::rest;
    std::vector<std::string> items;  // switches
    int pitch = 0;
    Piece piece;
    bool tied = false;
    uint32_t pos = 0;  // from the bar's nominal start
};

// What a reader of the text so far would assume: the octave reached by the marks, and for each
// degree the accidental last written. An accidental counts for its degree in every octave.
struct VoiceState {
    int octave = 3;
    std::array<int, 7> accidentals{};
};

// octave_before is the octave in force ahead of the word, so that a line can be broken there and
// begin again with the right octave letter.
struct Word {
    std::string text;
    int octave_before = 3;
};

constexpr int kOctaveSwitch = 3;

// A to G stand for octaves 0 to 6. Octave 7 has no letter of its own: it is written as G followed
// by a '+'.
char octave_letter(int octave) { return static_cast<char>('A' + std::min(octave, 6)); }

// The marks after a piece's note character.
std::string piece_body(const Piece& p, bool tied) {
    // Three quarters give "--", with a tie "--^"; a tied dotted eighth gives ".^/", the tie
    // between dot and marks.
    std::string s;
    if (p.quarters > 0) {
        s.append(static_cast<std::size_t>(p.quarters - 1), '-');
        if (tied) s += '^';
        return s;
    }
    if (p.dot) s += '.';
    if (tied) s += '^';
    return s + p.marks;
}

// Writes the tokens of one bar and moves `state` along with the text. The state is held by
// reference, so a caller can try a bar on a copy and keep or discard the result.
class BarRenderer {
public:
    BarRenderer(const Key& key, VoiceState& state) : key_(key), state_(state) {}

    // A leap of kOctaveSwitch octaves or more is an octave switch rather
    // than a run of marks; a switch cannot stand inside a note group.
    bool leaps(int pitch) const {
        Spelled sp;
        return spell(pitch, key_, sp) && std::abs(sp.octave - state_.octave) >= kOctaveSwitch;
    }

    // Writes octave, accidental and degree in that order and records each in state_. One octave up
    // on a raised first degree is "+#1"; the next plain first degree in that bar then needs '~'. A
    // pitch the key cannot write is put down as degree 1 of octave 3.
    std::string note_head(int pitch) {
        Spelled sp;
        if (!spell(pitch, key_, sp)) sp = {3, '1', 0};
        std::string s;
        if (std::abs(sp.octave - state_.octave) >= kOctaveSwitch) {
            // A leap to octave 7 switches to G, and the loop below adds the missing '+'.
            state_.octave = std::min(sp.octave, 6);
            s = std::string("[") + octave_letter(state_.octave) + "]";
        }
        while (state_.octave < sp.octave) s += '+', ++state_.octave;
        while (state_.octave > sp.octave) s += '_', --state_.octave;
        int& acc = state_.accidentals[static_cast<std::size_t>(sp.degree - '1')];
        if (acc != sp.accidental) {
            s += sp.accidental > 0 ? '#' : sp.accidental < 0 ? '@' : '~';
            acc = sp.accidental;
        }
        return s + sp.degree;
    }

    // Short notes of one length that fill part of a beat are written as
    // one group: "34/" for two eighths.
    std::vector<Word> render(const std::vector<Token>& tokens) {
        std::vector<Word> words;
        // Accidentals last for one bar. Each call renders one whole bar, so they also carry over a
        // line break within it.
        state_.accidentals.fill(0);
        std::string group_marks;
        uint32_t group_start = 0, group_length = 0;
        bool grouping = false;
        // The marks go onto the last word, so the group must be closed before another word is
        // added.
        auto close_group = [&] {
            if (grouping) words.back().text += group_marks;
            grouping = false;
        };
        for (const Token& t : tokens) {
            if (t.kind == Token::Kind::switches) {
                close_group();
                std::string s = "[";
                for (std::size_t i = 0; i < t.items.size(); ++i) s += (i ? "," : "") + t.items[i];
                words.push_back({s + "]", state_.octave});
                continue;
            }
            if (t.kind == Token::Kind::no_check) {
                close_group();
                words.push_back({"%", state_.octave});
                continue;
            }
            // A dot or tie belongs to a single note and cannot be shared by a group; whole
            // quarters have no marks to share.
            const bool groupable = !t.piece.marks.empty() && !t.piece.dot && !t.tied;
            const bool note = t.kind == Token::Kind::note;
            const bool triplet_quarter = t.piece.marks == "T";
            // Three quarter triplets fill a half note, so their group may span 960 units; the
            // others stay within a beat.
            const uint32_t span = triplet_quarter ? 960 : 480;
            // A group goes on only with the same marks, without a gap and within the span it began
            // in. Eighth triplets at 0, 160 and 320 share one "T/", since 320 + 160 is just 480;
            // the one at 480 begins a new group.
            if (grouping && groupable && t.piece.marks == group_marks && !(note && leaps(t.pitch)) &&
                t.pos == group_start + group_length &&
                group_start % span + group_length + t.piece.length <= span) {
                words.back().text += t.kind == Token::Kind::rest ? std::string("0") : note_head(t.pitch);
                group_length += t.piece.length;
                continue;
            }
            close_group();
            // Has to be read before note_head moves the octave.
            const int before = state_.octave;
            std::string head = t.kind == Token::Kind::rest ? std::string("0") : note_head(t.pitch);
            if (groupable) {
                words.push_back({head, before});
                grouping = true;
                group_marks = t.piece.marks;
                group_start = t.pos;
                group_length = t.piece.length;
                continue;
            }
            words.push_back({head + piece_body(t.piece, t.tied && t.kind == Token::Kind::note), before});
        }
        close_group();
        return words;
    }

private:
    const Key& key_;
    VoiceState& state_;
};

struct Timing {
    // Sorted starts and ends of every melodic note.
    std::vector<uint32_t> starts, ends;
    std::set<std::tuple<int, int, uint32_t>> onsets;  // channel, pitch, start
    int pool = kMelodyPool;

    // A note held by '-' ends only when its voice moves on, after lower
    // voices may already have struck notes at that moment: where the chip
    // is full then, or where its own pitch starts again on its channel, it
    // must end as a plain note does, before anything else happens.
    bool plain_end(const PlacedNote& n, int channel) const {
        // Counts the notes sounding at t, with both those that end there and those that start
        // there: starts up to t, less ends before t. If three notes start at 0, two of them end at
        // 480 and two more start at 480, that is 5 - 2 + 2 = 5.
        const uint32_t t = n.end;
        const auto started = std::upper_bound(starts.begin(), starts.end(), t) - starts.begin();
        const auto ended = std::upper_bound(ends.begin(), ends.end(), t) - ends.begin();
        const auto ending = ended - (std::lower_bound(ends.begin(), ends.end(), t) - ends.begin());
        if (started - ended + ending > pool) return true;
        return onsets.contains({channel, n.key, t});
    }
};

// Writes one voice, once: the octave, instrument and velocity last written are kept from bar to
// bar, so each voice needs a fresh object.
class VoiceWriter {
public:
    VoiceWriter(const ScorePlan& plan, const Timing& timing, std::size_t index)
        : plan_(plan), timing_(timing), index_(index), voice_(plan.voices[index]) {}

    std::vector<std::string> lines() {
        std::vector<std::string> out;
        const std::string header = "M" + std::to_string(index_ + 1) + "|";
        // The first voice runs through every bar because it carries the tempo and metre switches.
        // The others stop after the bar in which their last note ends, and a voice without notes
        // gives no lines.
        std::size_t last_bar = plan_.bars.size();
        if (index_ != 0) {
            const uint32_t last_end = voice_.notes.empty() ? 0 : voice_.notes.back().end;
            last_bar = 0;
            while (last_bar < plan_.bars.size() && plan_.bars[last_bar].start < last_end) ++last_bar;
        }
        std::string line;
        std::size_t next = 0;
        for (std::size_t b = 0; b < last_bar; ++b) {
            // Called once per bar, as it moves `next` on and records the switches it emits; both
            // attempts below use the same tokens.
            std::vector<Token> tokens = bar_tokens(b, next);
            // Try the bar on the current line, else begin a new one.
            if (!line.empty()) {
                // A copy, because a bar that does not fit is rendered again for a new line from
                // another octave.
                VoiceState trial = state_;
                std::string text = join(BarRenderer(plan_.key, trial).render(tokens));
                if (line.size() + text.size() + 1 <= kLineLimit) {
                    line += text + "|";
                    state_ = trial;
                    continue;
                }
                out.push_back(line);
                line.clear();
            }
            // A new line: the octave letter first, with the bar's opening
            // switches in the same brackets.
            state_.octave = std::min(first_octave(tokens), 6);
            std::vector<std::string> opening;
            std::size_t skip = 0;
            bool no_check = false;
            // Only what stands before the first note or rest moves into the opening brackets;
            // later switches stay in their place in the bar.
            for (; skip < tokens.size(); ++skip) {
                if (tokens[skip].kind == Token::Kind::switches)
                    opening.insert(opening.end(), tokens[skip].items.begin(), tokens[skip].items.end());
                else if (tokens[skip].kind == Token::Kind::no_check)
                    no_check = true;
                else
                    break;
            }
            opening.emplace_back(1, octave_letter(state_.octave));
            tokens.erase(tokens.begin(), tokens.begin() + static_cast<std::ptrdiff_t>(skip));
            std::string start = header + "[";
            for (std::size_t i = 0; i < opening.size(); ++i) start += (i ? "," : "") + opening[i];
            start += "]";
            if (no_check) start += "%";
            const std::vector<Word> words = BarRenderer(plan_.key, state_).render(tokens);
            line = start;
            for (const Word& w : words) {
                // A bar too long for one line breaks between words, the 2 leaving room for a blank
                // and the bar line. The second test keeps the first word on the line it opened,
                // even if it is too long.
                if (line.size() + w.text.size() + 2 > kLineLimit && line.size() > start.size()) {
                    out.push_back(line);
                    // The blank ends any note group the line break would
                    // otherwise carry on.
                    line = header + "[" + octave_letter(w.octave_before) + "] ";
                    // The letter only reaches octave 6, so this puts the reader back in 7.
                    if (w.octave_before == 7) line += "+ ";
                }
                const char last = line.back();
                if (last != ']' && last != '%' && last != ' ') line += ' ';
                line += w.text;
            }
            line += "|";
        }
        if (!line.empty()) out.push_back(line);
        return out;
    }

private:
    static std::string join(const std::vector<Word>& words) {
        std::string s;
        // A blank between notes, none after '%' or a switch.
        for (const Word& w : words)
            s += (s.empty() || s.back() == '%' || s.back() == ']' ? "" : " ") + w.text;
        return s;
    }

    int first_octave(const std::vector<Token>& tokens) const {
        // The octave of the first note that can be written; a bar of rests keeps the current one.
        for (const Token& t : tokens)
            if (t.kind == Token::Kind::note) {
                Spelled sp;
                if (spell(t.pitch, plan_.key, sp)) return sp.octave;
            }
        return state_.octave;
    }

    std::vector<std::string> global_switches(std::size_t b) const {
        std::vector<std::string> items;
        const Bar& bar = plan_.bars[b];
        if (b == 0 && plan_.percussion) items.emplace_back("MODE=P");
        // Bars of a metre without a switch keep the last switch and
        // their '%'.
        Meter previous{4, 4};
        // Looks back for the last metre that could be written, starting from 4/4. Bars of 4/4,
        // 3/4, 3/4 give a single T=3/4, at the second bar.
        for (std::size_t k = 0; k < b; ++k)
            if (meter_supported(plan_.bars[k].meter)) previous = plan_.bars[k].meter;
        if (meter_supported(bar.meter) && !(bar.meter == previous))
            items.push_back("T=" + std::to_string(bar.meter.numerator) + "/" +
                            std::to_string(bar.meter.denominator));
        if (bar.tempo) items.push_back("S=" + std::to_string(bar.tempo));
        return items;
    }

    // Covers the whole bar with notes and rests. `next` is the first note that may still sound in
    // it, and is left on a note that crosses the bar's end so that the next bar continues it. This
    // needs bars taken in order and the voice's notes sorted by start.
    std::vector<Token> bar_tokens(std::size_t b, std::size_t& next) {
        const Bar& bar = plan_.bars[b];
        std::vector<Token> tokens;
        if (bar.unchecked()) tokens.push_back({Token::Kind::no_check, {}, 0, {}, false, 0});
        if (index_ == 0) {
            std::vector<std::string> g = global_switches(b);
            if (!g.empty()) tokens.push_back({Token::Kind::switches, g, 0, {}, false, 0});
        }
        // Positions count from the nominal bar start, so a bar with a phase of 1440 begins on its
        // fourth quarter and its notes split at the right beats.
        auto rel = [&](uint32_t t) { return t - bar.start + bar.phase; };
        uint32_t pos = bar.start;
        auto rest_until = [&](uint32_t t) {
            if (t <= pos) return;
            for (const Piece& p : decompose(rel(pos), rel(t), true))
                tokens.push_back({Token::Kind::rest, {}, 0, p, false, rel(pos)}), pos += p.length;
            // Set even when decompose found no pieces, so that the following note keeps its true
            // position.
            pos = t;
        };
        std::size_t i = next;
        while (i < voice_.notes.size() && voice_.notes[i].start < bar.end) {
            const PlacedNote& n = voice_.notes[i];
            if (n.end <= bar.start) {
                ++i;
                continue;
            }
            const uint32_t from = std::max(n.start, bar.start);
            const uint32_t to = std::min(n.end, bar.end);
            rest_until(from);
            // Switches belong to the onset; the part of a note carried over from the previous bar
            // gets none.
            if (n.start >= bar.start) {
                std::vector<std::string> sw;
                const std::string ins = instrument_name(n);
                if (ins != instrument_) sw.push_back("INS=" + ins), instrument_ = ins;
                const int vel = n.velocity ? n.velocity : velocity_level(n.level);
                if (vel != velocity_) sw.push_back("VEL=" + std::to_string(vel)), velocity_ = vel;
                // Not compared with an earlier side, because choose_sides marks only the notes
                // where the side changes.
                if (n.side) sw.push_back(std::string("X=") + n.side);
                if (!sw.empty()) tokens.push_back({Token::Kind::switches, sw, 0, {}, false, 0});
            }
            std::vector<Piece> pieces = decompose(rel(from), rel(to), false);
            const bool continues = n.end > bar.end;
            // Splits the last quarter off so that the note ends as a plain one: four quarters,
            // "1---", become three tied to one, "1--^ 1". It needs two quarters or more, so that
            // the first part is not empty.
            if (!continues && !pieces.empty() && pieces.back().quarters >= 2 &&
                timing_.plain_end(n, voice_.channel)) {
                Piece last = pieces.back();
                pieces.pop_back();
                pieces.push_back({last.length - 480, last.quarters - 1, false, ""});
                pieces.push_back({480, 1, false, ""});
            }
            uint32_t at = from;
            for (std::size_t k = 0; k < pieces.size(); ++k) {
                // Every piece is tied to the next, and the last one too when the note goes on in
                // the following bar.
                const bool tied = continues || k + 1 < pieces.size();
                tokens.push_back({Token::Kind::note, {}, n.key, pieces[k], tied, rel(at)});
                at += pieces[k].length;
            }
            pos = to;
            if (n.end > bar.end) break;
            ++i;
        }
        next = i;
        rest_until(bar.end);
        return tokens;
    }

    const ScorePlan& plan_;
    const Timing& timing_;
    std::size_t index_;
    const VoicePlan& voice_;
    VoiceState state_;
    std::string instrument_;
    int velocity_ = -1;
};

std::string voice_comment(const ScorePlan& plan, std::size_t v) {
    const VoicePlan& voice = plan.voices[v];
    if (voice.drum)
        return "; M" + std::to_string(v + 1) + ": " + drum_name(voice.drum_kind) + " (MIDI channel 10)";
    return "; M" + std::to_string(v + 1) + ": MIDI channel " + std::to_string(voice.midi_channel + 1) +
           (voice.midi_channel == kDrumChannel ? " (drums, as melodic voices)" : "");
}

}  // namespace

std::string instrument_name(const PlacedNote& note) {
    // Programs count from 0 and the names from 1, so program 0 is "GM001".
    char buffer[8];
    if (note.drum())
        std::snprintf(buffer, sizeof buffer, "GMD%02d", instrument_key(note.key));
    else
        std::snprintf(buffer, sizeof buffer, "GM%03d", note.program + 1);
    return buffer;
}

std::string write_score(const ScorePlan& plan) {
    std::string out;
    for (const std::string& c : plan.comments) {
        // Long comments wrap at a blank, the later lines indented.
        std::string rest = c;
        std::string lead = "; ";
        while (rest.size() + lead.size() > kLineLimit - 10) {
            std::size_t cut = rest.rfind(' ', kLineLimit - 10 - lead.size());
            if (cut == std::string::npos || cut == 0) break;
            out += lead + rest.substr(0, cut) + "\n";
            rest = rest.substr(cut + 1);
            lead = ";     ";
        }
        out += lead + rest + "\n";
    }
    if (!plan.title.empty()) out += ".TITLE " + plan.title.substr(0, 140) + "\n";
    if (!plan.remark.empty()) out += ".REMARK " + plan.remark.substr(0, 140) + "\n";
    out += ".TEMPO " + std::to_string(plan.tempo) + "\n";
    out += ".TICK 128\n";
    out += ".KEY " + plan.key.text + "\n";
    // Every voice on its channel by name: the voices of one MIDI channel
    // share it, and the drums sit on the percussion channels.
    std::map<int, std::vector<std::size_t>> by_channel;
    // Voices are numbered from 1, matching the "M" headers of their lines.
    for (std::size_t v = 0; v < plan.voices.size(); ++v) by_channel[plan.voices[v].channel].push_back(v + 1);
    for (auto& [c, voices] : by_channel) {
        std::string line = ".CHANNEL " + std::to_string(c + 1);
        for (std::size_t v : voices) line += " " + std::to_string(v);
        out += line + "\n";
    }
    Timing timing;
    timing.pool = plan.percussion ? kPercussionPool : kMelodyPool;
    for (const VoicePlan& v : plan.voices) {
        if (v.drum) continue;
        for (const PlacedNote& n : v.notes) {
            timing.starts.push_back(n.start);
            timing.ends.push_back(n.end);
            // Keyed by output channel, so a note of the same pitch in another voice of that
            // channel is found as well.
            timing.onsets.insert({v.channel, n.key, n.start});
        }
    }
    std::sort(timing.starts.begin(), timing.starts.end());
    std::sort(timing.ends.begin(), timing.ends.end());
    for (std::size_t v = 0; v < plan.voices.size(); ++v) {
        out += "\n" + voice_comment(plan, v) + "\n";
        for (const std::string& line : VoiceWriter(plan, timing, v).lines()) out += line + "\n";
    }
    return out;
}

}  // namespace midi_import
