// The score's music as a notation writer sees it: measures from the bar
// grid, one part per melody voice and one for the drums, each measure's
// notes and rests split at the bar lines and tied, with their written
// values, and the directions (tempo, markers, instruments, sides,
// dynamics) where they fall. MusicXML and ABC are both written from it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "compiler/compile.h"
#include "melo/export/note_values.h"
#include "melo/export/spelling.h"

namespace melo::notation {

struct Tone {
    int pitch = 60;  // MIDI; for a drum its General MIDI note
    int note = -1;   // index in ScoreMusic::notes
};

// One note, chord or rest as drawn.
struct Written {
    uint32_t offset = 0;  // divisions from the measure's start
    uint32_t duration = 0;
    NoteValue value;
    std::vector<Tone> tones;  // none for a rest
    bool measure_rest = false;
    bool tie_stop = false, tie_start = false;
    bool tuplet_start = false, tuplet_stop = false;
    int tuplet_size = 0;  // on the first of a tuplet: how many notes it has
    enum class Beam : uint8_t { none, begin, more, end };
    Beam beam = Beam::none;  // eighths and shorter are beamed within a beat
};

struct Direction {
    enum class Kind { tempo, marker, instrument, side, dynamics };
    Kind kind = Kind::tempo;
    uint32_t offset = 0;  // divisions from the measure's start
    int value = 0;        // bpm; marker number; side letter; velocity
    std::string text;     // the instrument's name; the dynamics mark, or empty for none
};

// One measure of one part: its lanes (the drums may need several), and
// what the part changes there.
struct PartMeasure {
    std::vector<std::vector<Written>> lanes;
    std::vector<Direction> directions;
};

struct Part {
    std::string id;    // "P1"
    std::string name;  // "M1 FLUTE", "Drums"
    int voice = -1;    // the score's voice, -1 for the drums
    bool percussion = false;
    Clef clef = Clef::treble;
    std::string instrument;  // the first instrument's name
    int program = 0;         // its General MIDI program (1 to 128) for a GMnnn file, else 0
    std::vector<int> drums;  // the drums' General MIDI notes, in the order first met
    std::vector<PartMeasure> measures;
};

struct Measure {
    int number = 1;  // 0 for a pickup
    bool implicit = false;
    uint64_t start = 0;
    uint32_t length = 0;
    int beats = 4, beat_unit = 4;             // the time signature in force
    std::optional<std::pair<int, int>> time;  // a time signature shown here
    std::optional<int> key;                   // a key signature shown here (sharps)
    int key_in_force = 0;
};

struct NotationScore {
    std::string title, composer, remark;
    int tempo = 120;
    std::vector<Measure> measures;
    std::vector<Part> parts;
};

// The measures of the piece's bar grid (a short first bar is a pickup,
// measure 0), and every part laid out in them.
NotationScore build_notation(const melodine::ScoreMusic& music);

}  // namespace melo::notation
