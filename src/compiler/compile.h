// The compiler as a library: a score's bytes in; the diagnostics as
// records, the module's bytes and the music as the score meant it out.
// Nothing here touches a terminal or a disk: the score comes as bytes and
// every instrument through the caller's source, so a browser page, an
// editor's language server or a test can call it as the command line does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/score_places.h"

namespace melodine {

// The score's own time: 1,920 units to a whole note, 480 to a quarter.
inline constexpr uint32_t kUnitsPerWhole = 1920;
inline constexpr uint32_t kUnitsPerQuarter = kUnitsPerWhole / 4;

enum class Severity : uint8_t { error, warning };

// For a bar that does not add up: what it should hold and what it held.
struct BarTiming {
    uint32_t expected = 0;  // units
    uint32_t actual = 0;    // units
};

struct Diagnostic {
    int number = 0;  // as printed: 6100 to 6120
    Severity severity = Severity::error;
    uint32_t line = 0;  // the score line, counted from 1; 0 for none
    std::optional<uint32_t>
        column;                    // 1-based byte column, in the line as written, of the character being read
    std::optional<int> bar;        // as printed: the bar within the score line being interpreted
    std::optional<int> voice_bar;  // the same bar counted within its voice from the start of the piece
    std::optional<int> voice;      // 0 for M1, while a voice was being interpreted
    std::vector<std::string> arguments;  // the message's arguments, as text
    std::string message;                 // the text after "61nn: ", "(bar n)" included, without the final '.'
    std::string text;                    // the whole line as the command line prints it, without its newline
    std::optional<BarTiming> timing;     // for "wrong timing value"
    FilePlace place;                     // the same place in the file (line 0: none)
};

// The message with its bar counted within the voice, as melo, the
// language server and the page show it: "... (bar 8 of M1)".
std::string message_in_voice(const Diagnostic& d);

// One sounding note as the score wrote it. A note tied or held on keeps
// one record, its length the whole sounding time.
struct ScoreNote {
    uint8_t voice = 0;     // 0 for M1
    uint8_t channel = 0;   // 0 to 15, as written to the module
    uint32_t line = 0;     // where the note's character stands
    uint32_t column = 0;   // 1-based, in the line as written
    uint64_t start = 0;    // units from the start of the piece
    uint32_t length = 0;   // units
    uint8_t pitch = 0;     // MIDI note number, as written to the module
    uint8_t velocity = 0;  // as written to the module
};

// Everything else the music changes as it goes. `time` is in units from
// the start of the piece; `line`/`column` point at the switch's bracket.
struct ScoreChange {
    enum class Kind : uint8_t {
        tempo,           // value: beats per minute
        time_signature,  // value / value2: numerator / denominator
        key,             // value: semitones above A (3 = C major); text: as written
        instrument,      // value: the bank slot (1-based); text: the file name as written
        mode,            // value: 0 melody, 1 percussion
        side,            // value: 'B', 'L' or 'R'
        marker,          // value: 1 to 255
    };
    Kind kind = Kind::tempo;
    uint8_t voice = 0;
    uint64_t time = 0;
    uint32_t line = 0;
    uint32_t column = 0;
    int value = 0;
    int value2 = 0;
    std::string text;
};

// A bar as written: from a voice's start or bar line to its next one.
// 32 bytes: a score keeps one for every bar of every voice.
struct ScoreBar {
    uint64_t start = 0;    // units from the start of the piece
    int32_t number = 1;    // within its voice, from 1, as the diagnostics count
    uint32_t length = 0;   // units, as written
    uint32_t nominal = 0;  // units the time signature in force asks for
    uint32_t line = 0;     // the compiler's place of the '|' that ends it (0: none)
    uint32_t column = 0;
    uint8_t voice = 0;                 // 0 for M1
    uint8_t beats = 4, beat_unit = 4;  // that time signature
    bool unchecked : 1 = false;        // its length was not compared: a '%', or a time signature met
    bool closed : 1 = true;            // ended by a '|'; false for a last bar without one
    uint64_t end() const { return start + length; }
};

// The music as the score meant it, in the score's own units.
struct ScoreMusic {
    uint16_t tick_rate = 96;           // clock ticks per second
    uint16_t tempo = 120;              // the opening tempo
    int key_offset = 3;                // the opening key, semitones above A
    std::string key_text;              // the .KEY as written, empty when none
    int beats = 4, beat_unit = 4;      // the opening time signature
    std::vector<int> voice_channels;   // per voice 0..15: its channel, or -1 when it has none
    std::vector<ScoreNote> notes;      // in the order of their start, then voice
    std::vector<ScoreChange> changes;  // in the order of their time, then as met
    uint64_t end = 0;                  // units: where the longest voice ends
    std::string title, composer, remark;
    // Every voice's bars, by voice, then in order: in blocks, not one
    // run of memory, so that gathering them never holds them twice.
    std::deque<ScoreBar> bars;
    // The bars a musician counts: M1's (or the first voice's with music),
    // then bars of the last time signature up to `end`.
    std::vector<ScoreBar> grid;
};

// A silent mistake: something the compiler takes without a word and plays
// otherwise than it was meant, with how to write what was meant.
struct Hint {
    enum class Kind : uint8_t {
        cut_line,            // a line longer than one read
        swallowing_header,   // a voice header that takes music into itself
        late_header_line,    // a header line after the music: never read
        key_spelling,        // a key the key reader takes for another
        unplayed_last_note,  // a voice's last notes that get no length
        bar_length,          // a bar that does not add up, by how much
        voices_disagree,     // a voice's bar lines off M1's
    };
    Kind kind = Kind::cut_line;
    FilePlace place;           // where the music is lost (column 0: the whole line)
    uint32_t line = 0;         // the same place as the compiler counts (0: none)
    uint32_t column = 0;       // bytes, 0 for the whole line
    std::optional<int> voice;  // 0 for M1
    std::optional<int> bar;    // within the voice
    std::string text;          // one sentence, no final full stop
    std::string fix_title;     // "Write .KEY @B"; empty when there is no fix
    std::vector<TextEdit> fix;
};

// "cut-line", "swallowing-header", ...: a name for tools.
const char* hint_name(Hint::Kind kind);

// An instrument file, asked for by the path the compiler formed (for
// example "INSTRUMENTS/FLUTE.TMB", upper case, '/' between directories):
// its bytes, or nothing when there is no such file.
using InstrumentSource = std::function<std::optional<std::vector<uint8_t>>(const std::string& path)>;

// Plays the finished module when `play` is asked for: true when it
// played; otherwise `why` says what failed, and the run ends with the
// error the command line reports for a missing driver.
using ModulePlayer = std::function<bool(const std::vector<uint8_t>& module, std::string& why)>;

struct CompileOptions {
    int message_level = 1;  // 0, 1 or 2, as /M0 to /M2
    bool play = false;      // as /P: `player` is called with the module
    ModulePlayer player;
    std::optional<std::string> sound;     // the SOUND variable; none when unset
    std::string current_directory = "/";  // where instruments are looked for without SOUND
    std::size_t memory_limit = 0;         // bytes the compiler may take; 0 for no limit
    uint64_t module_limit = 0;            // bytes the module may have; 0 for the largest the tools read
    bool collect_music = true;            // fill CompileResult::music
    bool collect_notes = true;            // ... with its notes and every change (else the bars, the
                                          // time signatures and the rest come without)
    bool collect_hints = true;            // fill CompileResult::hints (needs the music's bars)
    bool collect_bars = true;             // fill ScoreMusic::bars (else the hints keep the bars in
                                          // a compact form of their own; the grid is kept)
    bool collect_module = true;  // fill CompileResult::module (a caller that only reads may save the copy)
    // When set, the module's bytes go to it piece by piece, in order, each
    // let go once handed on, in place of CompileResult::module: a caller that
    // writes them out never holds them whole. The spill file, which most
    // often becomes the module, is then kept in a private file of the
    // current directory where one can be made, as the command line keeps it.
    std::function<void(std::span<const uint8_t> piece)> module_sink = {};
    // With module_sink: where the spill file is kept (the current directory
    // when empty), and, when it became the module, that file offered whole
    // by its descriptor in place of its bytes. True: taken, the taker's to
    // close; false: the bytes go to module_sink.
    std::string spill_directory;
    std::function<bool(int descriptor)> module_file = {};
};

struct CompileInput {
    std::string_view score;  // the score file's bytes
    // When set, holds `score`'s bytes: the result's places share them
    // where they would keep a copy.
    std::shared_ptr<const std::string> score_owner;
    std::string name = "SCORE.FTM";  // the name as given on the command line
    CompileOptions options;
    InstrumentSource instruments;  // none: every instrument is missing
};

struct CompileResult {
    std::vector<Diagnostic> diagnostics;         // in the order they were reported
    std::vector<Hint> hints;                     // by their place in the file
    std::optional<std::vector<uint8_t>> module;  // none after an error or without collect_module
    bool module_handed_on = false;               // every byte of it went to CompileOptions::module_sink
    ScoreMusic music;
    std::string output;   // everything the command line prints on standard output
    std::string console;  // ... and on standard error (the level-2 progress marks)
    int exit_status = 0;  // as the command line's: 0, or 1 after an error
    // Where the records' places lie in the file: their compiler line and
    // column through `file_place`. Holds its own copy of the score, or
    // shares `score_owner`.
    std::shared_ptr<const ScorePlaces> places;

    bool has_errors() const { return exit_status != 0; }
};

CompileResult compile(const CompileInput& input);

// The first line of every run.
inline constexpr std::string_view kBanner = "MELODINE 1.0 - FM music score compiler\n";

class FileService;
class Keyboard;
class CompileObserver;
struct ModuleToPlay;

// A run on the caller's own files and streams, printing as it goes: the
// command line is one, `compile` above another. The score is read, and the
// module written, through `files`, under the names formed from
// `score_name`; every message goes to `out` the moment it is raised.
struct CompileSession {
    CompileSession(FileService& file_service, Keyboard& keys, FILE* output, FILE* console_output)
        : files(file_service), keyboard(keys), out(output), console(console_output) {}

    FileService& files;      // the score, the instruments, the spill file and the module
    Keyboard& keyboard;      // while the music plays, a key stops it
    FILE* out;               // every message
    FILE* console;           // the level-2 progress marks
    std::string score_name;  // as given on the command line
    int message_level = 1;
    bool play = false;
    // What /P does once the module is in place: this stage (the command
    // line's plays through the resident driver: compiler/play/player.h),
    // else `player`, given the module's bytes; neither set, the run ends
    // with the missing-driver error.
    std::function<void(const ModuleToPlay&)> play_stage;
    ModulePlayer player;
    std::function<const char*(const char*)> environment;  // unset: the process's
    std::function<std::string()> current_directory;       // unset: the process's
    std::size_t memory_limit = 0;                         // bytes; 0 for no limit
    // A module larger is refused (error 6102, nothing kept); 0 for the
    // largest that every tool reads.
    uint64_t module_limit = 0;
    CompileObserver* observer = nullptr;

    // After the run: where the module was kept, empty when it was not.
    std::string module_path;
};

// The banner, the stages, the final line. Returns the exit status.
int compile(CompileSession& session);

}  // namespace melodine
