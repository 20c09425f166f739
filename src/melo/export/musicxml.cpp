/*
 * Turns a finished NotationScore into partwise MusicXML text and builds the container file that
 * names such a score. write_musicxml drives a single Xml writer through the header, the part list
 * and then each part measure by measure, so the order of calls is the order of elements, which the
 * MusicXML schema fixes. The writers share no state but that Xml object, which holds the text so
 * far and the stack of open tags. Instrument ids come from one function for both the part list and
 * the notes, so that references match. Durations and offsets go out in divisions, unscaled.
 */
#include "melo/export/musicxml.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "melo/export/score_text.h"

namespace melo::notation {

namespace {

// Cleans the bytes through utf8_text before escaping. Replacing char by char is sound in UTF-8,
// because the bytes of a multi-byte character never equal one of these four ASCII signs.
std::string escaped(const std::string& bytes) {
    std::string out;
    for (const char c : utf8_text(bytes)) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

// Elements written with their indentation; names and attributes are ours,
// text goes through `escaped`.
class Xml {
public:
    // The line is written before the push, so the tag stands at its parent's depth and its content
    // one step deeper.
    void open(const std::string& tag, const std::string& attributes = {}) {
        line("<" + tag + attributes + ">");
        stack_.push_back(tag);
    }
    // Pops before writing, so the closing tag lines up with the opening one. The stack must not be
    // empty: each call has to pair with an earlier open.
    void close() {
        const std::string tag = stack_.back();
        stack_.pop_back();
        line("</" + tag + ">");
    }
    void leaf(const std::string& tag, const std::string& text, const std::string& attributes = {}) {
        line("<" + tag + attributes + ">" + escaped(text) + "</" + tag + ">");
    }
    void empty(const std::string& tag, const std::string& attributes = {}) {
        line("<" + tag + attributes + "/>");
    }
    // Adds text with no indentation or newline, for the prolog that stands before the root
    // element.
    void raw(const std::string& text) { out_ += text; }
    // Moves the text out, so the writer is finished with after this call.
    std::string take() { return std::move(out_); }

private:
    void line(const std::string& text) {
        out_.append(stack_.size() * 2, ' ');
        out_ += text;
        out_ += '\n';
    }
    std::string out_;
    std::vector<std::string> stack_;
};

// The leading space lets results be joined to each other and to a tag name. The value is not
// escaped, so it has to be an id, a number or a fixed word.
std::string attr(const std::string& name, const std::string& value) {
    return " " + name + "=\"" + value + "\"";
}

// Step and octave give a place on the staff, not a sounding pitch; the sound follows from the drum
// number alone.
struct DrumLook {
    int note;
    const char* name;
    const char* step;
    int octave;
    bool cross;  // an x notehead
};

// Where each drum sits on the five-line staff, as drum parts are usually written.
const DrumLook& drum_look(int note) {
    static const DrumLook kLooks[] = {{36, "Bass Drum", "F", 4, false},
                                      {38, "Snare Drum", "C", 5, false},
                                      {45, "Low Tom", "A", 4, false},
                                      {49, "Crash Cymbal", "A", 5, true},
                                      {42, "Closed Hi-Hat", "G", 5, true}};
    for (const DrumLook& d : kLooks)
        if (d.note == note) return d;
    // A drum outside the table borrows the snare's name and place, so the lookup has a result for
    // any number. Its sound is unaffected: drum 50 is drawn like a snare but still written as
    // unpitched sound 51.
    return kLooks[1];
}

// Drum 36 of part P2 becomes P2-I37, while a melodic part has one instrument, ending in -I1,
// whatever `drum` is. The part list and the notes must both use this, or the ids no longer match.
std::string instrument_id(const Part& part, int drum) {
    return part.id + "-I" + std::to_string(part.percussion ? drum + 1 : 1);
}

void write_header(Xml& x, const NotationScore& s) {
    if (!s.title.empty()) {
        x.open("work");
        x.leaf("work-title", s.title);
        x.close();
    }
    x.open("identification");
    if (!s.composer.empty()) x.leaf("creator", s.composer, attr("type", "composer"));
    x.open("encoding");
    x.leaf("software", "melo");
    x.close();
    x.close();
    // A page in tenths, so that the credits have their places.
    x.open("defaults");
    // Seven millimetres to 40 tenths makes the page of 1200 by 1697 tenths about 210 by 297 mm,
    // which is A4.
    x.open("scaling");
    x.leaf("millimeters", "7");
    x.leaf("tenths", "40");
    x.close();
    x.open("page-layout");
    x.leaf("page-height", "1697");
    x.leaf("page-width", "1200");
    x.close();
    x.close();
    // Positions count in tenths from the lower left corner of the page, so 600 is the middle of
    // the width and 80 and 1120 leave equal margins. An empty text leaves no credit at all.
    auto credit = [&x](const char* type, const std::string& text, const char* where) {
        if (text.empty()) return;
        x.open("credit", attr("page", "1"));
        x.leaf("credit-type", type);
        x.leaf("credit-words", text, where);
        x.close();
    };
    credit("title", s.title,
           R"( default-x="600" default-y="1620" justify="center" valign="top" font-size="22")");
    credit("subtitle", s.remark,
           R"( default-x="80" default-y="1440" justify="left" valign="bottom" font-size="10")");
    credit("composer", s.composer, R"( default-x="1120" default-y="1500" justify="right" valign="bottom")");
}

void write_part_list(Xml& x, const NotationScore& s) {
    x.open("part-list");
    int channel = 1;
    for (const Part& p : s.parts) {
        x.open("score-part", attr("id", p.id));
        x.leaf("part-name", p.name);
        if (p.percussion) {
            // Two passes over the drums, because the schema wants the score-instrument elements
            // together before the first midi-instrument.
            for (const int d : p.drums) {
                x.open("score-instrument", attr("id", instrument_id(p, d)));
                x.leaf("instrument-name", drum_look(d).name);
                x.close();
            }
            for (const int d : p.drums) {
                x.open("midi-instrument", attr("id", instrument_id(p, d)));
                x.leaf("midi-channel", "10");
                // MusicXML counts unpitched sounds from 1 and MIDI notes from 0, so drum 36 is
                // written as 37.
                x.leaf("midi-unpitched", std::to_string(d + 1));
                x.close();
            }
        } else {
            x.open("score-instrument", attr("id", instrument_id(p, 0)));
            x.leaf("instrument-name", p.instrument.empty() ? p.name : p.instrument);
            x.close();
            // Channel 10 is kept for the drums, so the tenth melodic part gets 11. Fifteen melodic
            // parts use up 1 to 9 and 11 to 16; the minimum below then makes a sixteenth share
            // channel 16.
            if (channel == 10) ++channel;
            x.open("midi-instrument", attr("id", instrument_id(p, 0)));
            x.leaf("midi-channel", std::to_string(std::min(channel++, 16)));
            // Programs count from 1 here, and 0 means that none is known.
            if (p.program > 0) x.leaf("midi-program", std::to_string(p.program));
            x.close();
        }
        x.close();
    }
    x.close();
}

// Later measures get the element only where the key or time changes. The first needs it in any
// case, for the divisions and the clef, and the children must keep the order divisions, key, time,
// clef.
void write_attributes(Xml& x, const Part& part, const Measure& m, bool first) {
    if (!first && !m.time && !m.key) return;
    x.open("attributes");
    if (first) x.leaf("divisions", std::to_string(kDivisions));
    if (m.key) {
        x.open("key");
        x.leaf("fifths", std::to_string(*m.key));
        x.close();
    }
    if (m.time) {
        x.open("time");
        x.leaf("beats", std::to_string(m.time->first));
        x.leaf("beat-type", std::to_string(m.time->second));
        x.close();
    }
    if (first) {
        x.open("clef");
        switch (part.clef) {
            case Clef::treble: x.leaf("sign", "G"), x.leaf("line", "2"); break;
            case Clef::bass: x.leaf("sign", "F"), x.leaf("line", "4"); break;
            case Clef::treble_8vb:
                x.leaf("sign", "G"), x.leaf("line", "2"), x.leaf("clef-octave-change", "-1");
                break;
            case Clef::percussion: x.leaf("sign", "percussion"); break;
        }
        x.close();
    }
    x.close();
}

std::string signed_offset(int64_t value) { return std::to_string(value); }

// A missing offset already means zero in MusicXML, so zero is left out.
void write_sound_offset(Xml& x, int64_t offset) {
    if (offset != 0) x.leaf("offset", signed_offset(offset));
}

// One direction, `offset` divisions from where the writing stands.
void write_direction(Xml& x, const Part& part, const Direction& d, int64_t offset) {
    using K = Direction::Kind;
    // A side change, or a velocity change with no mark, becomes a bare sound element that is heard
    // but not printed. The other kinds go on to the visible direction below.
    switch (d.kind) {
        case K::side: {
            const char* pan = d.value == 'L' ? "-90" : d.value == 'R' ? "90" : "0";
            x.open("sound", attr("pan", pan));
            write_sound_offset(x, offset);
            x.close();
            return;
        }
        case K::dynamics: {
            char level[16];
            // MusicXML gives dynamics as a percentage of a forte velocity of 90, so velocity 90 is
            // written 100.00 and 45 is written 50.00.
            std::snprintf(level, sizeof level, "%.2f", d.value * 100.0 / 90.0);
            if (d.text.empty()) {
                x.open("sound", attr("dynamics", level));
                write_sound_offset(x, offset);
                x.close();
                return;
            }
            x.open("direction", attr("placement", "below"));
            x.open("direction-type");
            x.open("dynamics");
            // The mark is itself the element's name, so the text has to be one MusicXML knows,
            // such as mf; dynamics_mark yields no others.
            x.empty(d.text);
            x.close();
            x.close();
            write_sound_offset(x, offset);
            x.empty("sound", attr("dynamics", level));
            x.close();
            return;
        }
        default: break;
    }
    x.open("direction", attr("placement", "above"));
    x.open("direction-type");
    if (d.kind == K::tempo) {
        x.open("metronome");
        x.leaf("beat-unit", "quarter");
        x.leaf("per-minute", std::to_string(d.value));
        x.close();
    } else if (d.kind == K::marker) {
        x.leaf("rehearsal", std::to_string(d.value));
    } else {
        x.leaf("words", d.text);
    }
    x.close();
    // The schema places the offset after direction-type and before sound.
    write_sound_offset(x, offset);
    if (d.kind == K::tempo) x.empty("sound", attr("tempo", std::to_string(d.value)));
    if (d.kind == K::instrument) {
        x.open("sound");
        // Refers to the id declared in the part list, so the part keeps one instrument whose
        // virtual name changes from here on.
        x.open("instrument-change", attr("id", instrument_id(part, 0)));
        x.open("virtual-instrument");
        x.leaf("virtual-name", d.text);
        x.close();
        x.close();
        x.close();
    }
    x.close();
}

void write_pitch(Xml& x, const Part& part, const Tone& t, int key) {
    if (part.percussion) {
        const DrumLook& look = drum_look(t.pitch);
        x.open("unpitched");
        x.leaf("display-step", look.step);
        x.leaf("display-octave", std::to_string(look.octave));
        x.close();
        return;
    }
    // The key decides the spelling: one MIDI pitch can be a sharp in one key and a flat in
    // another.
    const SpeltPitch p = spell(t.pitch, key);
    x.open("pitch");
    x.leaf("step", std::string(1, p.step));
    if (p.alter != 0) x.leaf("alter", std::to_string(p.alter));
    x.leaf("octave", std::to_string(p.octave));
    x.close();
}

void write_note(Xml& x, const Part& part, const Written& w, int lane, int key) {
    // A rest has no tones but still needs one note element, so the loop runs at least once. A
    // chord is one element per tone, and the chord sign on the second and later ones keeps a
    // reader from advancing the time again.
    const std::size_t count = std::max<std::size_t>(w.tones.size(), 1);
    for (std::size_t i = 0; i < count; ++i) {
        x.open("note");
        if (i > 0) x.empty("chord");
        if (w.tones.empty())
            x.empty("rest", w.measure_rest ? attr("measure", "yes") : std::string());
        else
            write_pitch(x, part, w.tones[i], key);
        x.leaf("duration", std::to_string(w.duration));
        // The tie elements carry the sound and the tied ones further down the drawn curve, so both
        // are written. A middle piece of a long note has a stop and a start.
        if (w.tie_stop) x.empty("tie", attr("type", "stop"));
        if (w.tie_start) x.empty("tie", attr("type", "start"));
        if (part.percussion && !w.tones.empty())
            x.empty("instrument", attr("id", instrument_id(part, w.tones[i].pitch)));
        x.leaf("voice", std::to_string(lane + 1));
        // A rest for the whole measure gets no type or dots, since its length may match no single
        // note value.
        if (!w.measure_rest) {
            x.leaf("type", std::string(type_name(w.value.type)));
            for (int d = 0; d < w.value.dots; ++d) x.empty("dot");
        }
        if (w.value.triplet) {
            x.open("time-modification");
            x.leaf("actual-notes", "3");
            x.leaf("normal-notes", "2");
            x.close();
        }
        if (part.percussion && !w.tones.empty()) {
            x.leaf("stem", lane == 0 ? "up" : "down");  // the layers apart
            if (drum_look(w.tones[i].pitch).cross) x.leaf("notehead", "x");
        }
        // Beams and tuplet brackets belong to the chord as a whole and are written on its first
        // note. The names are indexed by the enum's value, so they must keep its order.
        if (i == 0 && w.beam != Written::Beam::none) {
            static const char* const kBeams[] = {"", "begin", "continue", "end"};
            x.leaf("beam", kBeams[static_cast<int>(w.beam)], attr("number", "1"));
        }
        const bool tuplet = i == 0 && (w.tuplet_start || w.tuplet_stop);
        if (w.tie_stop || w.tie_start || tuplet) {
            x.open("notations");
            if (w.tie_stop) x.empty("tied", attr("type", "stop"));
            if (w.tie_start) x.empty("tied", attr("type", "start"));
            if (i == 0 && w.tuplet_start) x.empty("tuplet", attr("type", "start") + attr("bracket", "yes"));
            if (i == 0 && w.tuplet_stop) x.empty("tuplet", attr("type", "stop"));
            x.close();
        }
        x.close();
    }
}

void write_measure(Xml& x, const NotationScore& s, const Part& part, std::size_t mi) {
    const Measure& m = s.measures[mi];
    const PartMeasure& pm = part.measures[mi];
    x.open("measure", attr("number", std::to_string(m.number)) + (m.implicit ? attr("implicit", "yes") : ""));
    write_attributes(x, part, m, mi == 0);
    bool backed = false;
    for (std::size_t lane = 0; lane < pm.lanes.size(); ++lane) {
        const std::vector<Written>& notes = pm.lanes[lane];
        // Lane 0 must not be empty, as it alone carries the directions; cut_lane gives it a
        // measure rest where nothing sounds. Other lanes may be empty and are skipped.
        if (notes.empty()) continue;
        // Goes back to the bar line before a further lane. This works because a lane that is
        // written fills its measure, rests included.
        if (backed) {
            x.open("backup");
            x.leaf("duration", std::to_string(m.length));
            x.close();
        }
        backed = true;
        // Runs once through the directions, which must be sorted by offset. Those at the very end
        // of the measure fall in no note and are written after the last one.
        std::size_t d = 0;
        for (const Written& w : notes) {
            // Directions go before the note that holds them, offset into it.
            while (lane == 0 && d < pm.directions.size() && pm.directions[d].offset < w.offset + w.duration) {
                // For a note at 24 lasting 24, a direction at 30 is written before it with offset
                // 6. Widening to a signed type keeps the subtraction from wrapping.
                write_direction(x, part, pm.directions[d], int64_t{pm.directions[d].offset} - w.offset);
                ++d;
            }
            // Spelling needs the key in force, as the measure's own key is set only where one is
            // shown.
            write_note(x, part, w, static_cast<int>(lane), m.key_in_force);
        }
        while (lane == 0 && d < pm.directions.size()) write_direction(x, part, pm.directions[d++], 0);
    }
    if (mi + 1 == s.measures.size()) {
        x.open("barline", attr("location", "right"));
        x.leaf("bar-style", "light-heavy");
        x.close();
    }
    x.close();
}

}  // namespace

// Each part must have as many measures as the score, since one index runs through both.
std::string write_musicxml(const NotationScore& s) {
    Xml x;
    x.raw(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE score-partwise PUBLIC \"-//Recordare//DTD MusicXML 4.0 Partwise//EN\" "
        "\"http://www.musicxml.org/dtds/partwise.dtd\">\n");
    x.open("score-partwise", attr("version", "4.0"));
    write_header(x, s);
    write_part_list(x, s);
    for (const Part& part : s.parts) {
        x.open("part", attr("id", part.id));
        for (std::size_t mi = 0; mi < s.measures.size(); ++mi) write_measure(x, s, part, mi);
        x.close();
    }
    x.close();
    return x.take();
}

// The name goes into a quoted attribute as it stands, so it must be fit for one, and it must match
// the score's path inside the archive.
std::string mxl_container(const std::string& score_file) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<container>\n"
           "  <rootfiles>\n"
           "    <rootfile full-path=\"" +
           score_file +
           "\" media-type=\"application/vnd.recordare.musicxml+xml\"/>\n"
           "  </rootfiles>\n"
           "</container>\n";
}

}  // namespace melo::notation
