#include "compiler/interpret/characters.h"

#include "format/ork_format.h"

#include <array>

#include "compiler/fast_paths.h"
#include "compiler/diag/reporter.h"
#include "compiler/interpret/interpretation.h"
#include "compiler/observer.h"
#include "compiler/diag/diagnostics.h"
#include "compiler/interpret/notes.h"
#include "compiler/interpret/switches.h"
#include "compiler/emit/event_writer.h"
#include "compiler/interpret/voice_events.h"
#include "compiler/scan/byte_scan.h"

namespace melodine {
namespace {

constexpr char kScoreCharacters[] = "T/- |^.~@#%_+[]PQWXYZ";

// What read_char does with each byte, looked up once instead of searched:
// a position in kScoreCharacters, or one of the kinds after them.
constexpr uint8_t kLineEnd = 21;  // the string's own NUL
constexpr uint8_t kDegree = 22;   // '0' to '7'
constexpr uint8_t kLetter = 23;   // 'A' to 'G'
constexpr uint8_t kUnknown = 24;

constexpr std::array<uint8_t, 256> make_character_kinds() {
    std::array<uint8_t, 256> kinds{};
    kinds.fill(kUnknown);
    for (uint8_t i = 0; kScoreCharacters[i] != '\0'; ++i)
        kinds[static_cast<uint8_t>(kScoreCharacters[i])] = i;
    kinds[0] = kLineEnd;
    for (int c = '0'; c <= '7'; ++c) kinds[c] = kDegree;
    for (int c = 'A'; c <= 'G'; ++c) kinds[c] = kLetter;
    return kinds;
}
constexpr std::array<uint8_t, 256> kCharacterKinds = make_character_kinds();

void skip_marks(Interpretation& run) {
    VoiceState& v = *run.current_voice;
    while (!v.cursor.is_null() && run.lines.peek(v.cursor) == '/') run.lines.next_char(v, v.cursor);
    v.duration = 0;
}

void set_accidental(Interpretation& run, int8_t value) {
    VoiceState& v = *run.current_voice;
    LinePos look = v.cursor;
    const uint8_t c = run.lines.next_char(v, look);
    if (look.is_null()) return;  // the end of the voice
    if (c >= '1' && c <= '7')
        v.accidentals[c - '1'] = value;
    else
        report_error(run.report, in_voice(run), kErrNoNoteAfter, run.current_character);
}

void bar_line(Interpretation& run) {
    VoiceState& v = *run.current_voice;
    if (v.bar_time != run.settings.bar_length && v.bar_check != 0) {
        if (run.report.observer != nullptr)
            run.report.observer->bar_timing(run.settings.bar_length, v.bar_time);
        report_warning(run.report, in_voice(run), kWarnWrongTiming);
    }
    if (run.report.observer != nullptr) [[unlikely]]
        run.report.observer->bar_ends(run);
    if (v.sounding == 1) emit_note_off(run);
    v.bar_time = 0;
    v.duration = 0;
    v.bar_check = -1;
    ++v.bar_number;
    ++v.voice_bar;
    if (run.lines.peek(v.cursor) == 0) v.bar_number = 1;  // bars count within a line
    v.accidentals.fill(0);
    v.step_done = 1;
}

void octave_down(Interpretation& run) {
    VoiceState& v = *run.current_voice;
    if (v.octave == 0)
        report_warning(run.report, in_voice(run), kWarnOctaveTooLow);
    else
        --v.octave;
}

void octave_up(Interpretation& run) {
    VoiceState& v = *run.current_voice;
    if (v.octave >= 7)
        report_warning(run.report, in_voice(run), kWarnOctaveTooHigh);
    else
        ++v.octave;
}

// What each character does: one handler per byte, reached by one indirect
// call, as the characters of music come at random and one jump mispredicts
// less than a chain of tests. The rest (digits in letter notation, letters,
// line ends, unknown bytes) goes to read_other.
using Handler = void (*)(Interpretation&, uint8_t);

[[gnu::noinline]] void read_other(Interpretation& run, uint8_t c, uint8_t kind);

void on_other(Interpretation& run, uint8_t c) { read_other(run, c, kCharacterKinds[c]); }

// Two tables: digits are notes in number notation; in letter notation
// (.LINE5) letters are, and digits other than '0' are errors.
constexpr std::array<Handler, 256> make_handlers(bool letters) {
    std::array<Handler, 256> h{};
    h.fill(on_other);
    if (!letters)
        for (int c = '0'; c <= '7'; ++c) h[c] = play_note;
    h['T'] = h['/'] = [](Interpretation& run, uint8_t) { skip_marks(run); };
    h['-'] = [](Interpretation& run, uint8_t) { extend_note(run); };
    h[' '] = [](Interpretation& run, uint8_t) { run.current_voice->duration = 0; };
    h['|'] = [](Interpretation& run, uint8_t) { bar_line(run); };
    h['^'] = [](Interpretation& run, uint8_t) { lone_tie(run); };
    h['.'] = [](Interpretation&, uint8_t) {};  // a dot on its own
    h['~'] = [](Interpretation& run, uint8_t) { set_accidental(run, 0); };
    h['@'] = [](Interpretation& run, uint8_t) { set_accidental(run, -1); };
    h['#'] = [](Interpretation& run, uint8_t) { set_accidental(run, 1); };
    h['%'] = [](Interpretation& run, uint8_t) { run.current_voice->bar_check = 0; };
    h['_'] = [](Interpretation& run, uint8_t) { octave_down(run); };
    h['+'] = [](Interpretation& run, uint8_t) { octave_up(run); };
    h['['] = [](Interpretation& run, uint8_t) { read_switch_group(run); };
    h[']'] = [](Interpretation& run, uint8_t) { stray_bracket(run); };
    h['P'] = h['Q'] = [](Interpretation& run, uint8_t c) { emit_controller(run, ork::kMarkerController, c); };
    h['W'] = [](Interpretation& run, uint8_t) { play_note(run, '0'); };  // note number 0, not a rest
    h['X'] = h['Z'] = [](Interpretation& run, uint8_t) { play_note(run, '1'); };
    h['Y'] = [](Interpretation& run, uint8_t) { play_note(run, '2'); };
    return h;
}
constexpr std::array<Handler, 256> kNumberHandlers = make_handlers(false);
constexpr std::array<Handler, 256> kLetterHandlers = make_handlers(true);

const std::array<Handler, 256>& handlers(const Interpretation& run) {
    return run.settings.line5 ? kLetterHandlers : kNumberHandlers;
}

void end_of_voice(Interpretation& run) {
    VoiceState& v = *run.current_voice;
    if (v.note_on == 1) emit_note_off(run);
    v.flags = 0;
    v.step_done = 1;
}

// The characters that read_char does not handle itself; kept out of it so
// that the common ones pay for none of this.
[[gnu::noinline]] void read_other(Interpretation& run, uint8_t c, uint8_t kind) {
    switch (kind) {
        case kDegree:
            if (!run.settings.line5 || c == '0')
                play_note(run, c);
            else
                report_error(run.report, in_voice(run), kErrUnknownCharacter, c);
            break;
        case kLetter: {
            if (!run.settings.line5) {
                report_error(run.report, in_voice(run), kErrUnknownCharacter, c);
                break;
            }
            int digit = c - run.settings.line5_key_letter + '1';
            if (digit < '1') digit += 7;
            run.current_character = static_cast<uint8_t>(digit);
            play_note(run, run.current_character);
            break;
        }
        case kLineEnd: break;  // one NUL between two lines of a voice
        case kUnknown: report_error(run.report, in_voice(run), kErrUnknownCharacter, c); break;
        default: kNumberHandlers[c](run, c); break;  // a character of kScoreCharacters
    }
}

}  // namespace

void read_char(Interpretation& run) {
    VoiceState& v = *run.current_voice;
    const uint8_t c = run.lines.next_char(v, v.cursor);
    run.current_character = c;
    if (c == 0) [[unlikely]] {
        // The end of a line, or of the voice (only a NUL can be either).
        if (v.cursor.is_null()) end_of_voice(run);
        return;
    }
    handlers(run)[c](run, c);
}

void read_step(Interpretation& run) {
    VoiceState& v = *run.current_voice;
    const std::array<Handler, 256>& handler = handlers(run);
    v.step_done = 0;
    do {
        const uint8_t* at = v.cursor.at;
        if (at == nullptr) {  // the end of the voice
            read_char(run);
            continue;
        }
        // Blanks and the marks that end a group ('T', '/') only end it: a
        // run of them is passed over at once.
        if (int run = kFastPaths ? scan::leading_among<'T', '/', ' '>(at) : 0; run != 0) {
            while (run == 16) {
                at += 16;
                run = scan::leading_among<'T', '/', ' '>(at);
            }
            at += run;
            v.cursor.at = at;
            v.duration = 0;
        }
        // The character after them, as read_char reads it; a line end goes
        // there, to cross into the voice's next line.
        const uint8_t c = *at;
        if (c == 0) {
            read_char(run);
            continue;
        }
        v.cursor.at = at + 1;
        run.current_character = c;
        handler[c](run, c);
    } while (v.step_done == 0);
}

}  // namespace melodine
