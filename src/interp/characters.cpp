/*
 * Reads one character of the current voice and acts on it. read_char sends note digits, or letters
 * when line5 is set, to play_note, and looks up other characters in kScoreCharacters, whose index
 * picks the case in dispatch. The handlers leave octave, accidentals and bar counters in the voice
 * for the characters that follow. A bar line and the end of the voice set step_done.
 */
#include "interp/characters.h"

#include "app/job.h"
#include "diag/diagnostics.h"
#include "interp/notes.h"
#include "interp/switches.h"
#include "output/event_writer.h"

namespace melodine {
namespace {

// The position of a character here is its case number in dispatch, so one inserted in the middle
// shifts every case after it.
constexpr char kScoreCharacters[] = "T/- |^.~@#%_+[]PQWXYZ";

void skip_marks(Job& job) {
    VoiceState& v = *job.current_voice;
    while (!v.cursor.is_null() && job.lines.peek(v.cursor) == '/') job.lines.next_char(v, v.cursor);
    v.duration = 0;
}

void set_accidental(Job& job, int8_t value) {
    VoiceState& v = *job.current_voice;
    // Looks ahead on a copy, so the voice's cursor stays before the digit. For "#4" accidentals[3]
    // becomes 1, and the 4 is still there to be read as the note.
    LinePos look = v.cursor;
    const uint8_t c = job.lines.next_char(v, look);
    if (look.is_null()) return;  // the end of the voice
    if (c >= '1' && c <= '7')
        v.accidentals[c - '1'] = value;
    else
        report_error(job, kErrNoNoteAfter, voice_line(job), job.current_character);
}

void bar_line(Job& job) {
    VoiceState& v = *job.current_voice;
    // A '%' earlier in the bar has set bar_check to 0, which silences this warning; the -1 below
    // turns the check on again for the next bar.
    if (v.bar_time != job.settings.bar_length && v.bar_check != 0)
        report_warning(job, kWarnWrongTiming, voice_line(job));
    if (v.sounding == 1) emit_note_off(job);
    v.bar_time = 0;
    v.duration = 0;
    v.bar_check = -1;
    ++v.bar_number;
    if (job.lines.peek(v.cursor) == 0) v.bar_number = 1;  // bars count within a line
    v.accidentals.fill(0);
    v.step_done = 1;
}

void octave_down(Job& job) {
    VoiceState& v = *job.current_voice;
    // The octave stays within 0 to 7; a step beyond either end gives a warning and changes
    // nothing.
    if (v.octave == 0)
        report_warning(job, kWarnOctaveTooLow, voice_line(job));
    else
        --v.octave;
}

void octave_up(Job& job) {
    VoiceState& v = *job.current_voice;
    if (v.octave >= 7)
        report_warning(job, kWarnOctaveTooHigh, voice_line(job));
    else
        ++v.octave;
}

void dispatch(Job& job, int position) {
    VoiceState& v = *job.current_voice;
    switch (position) {
        case 0:  // 'T'
        case 1:  // '/'
            skip_marks(job);
            break;
        case 2: extend_note(job); break;
        case 3: v.duration = 0; break;
        case 4: bar_line(job); break;
        case 5: lone_tie(job); break;
        case 6: break;  // a dot on its own
        case 7: set_accidental(job, 0); break;
        case 8: set_accidental(job, -1); break;
        case 9: set_accidental(job, 1); break;
        case 10: v.bar_check = 0; break;
        case 11: octave_down(job); break;
        case 12: octave_up(job); break;
        case 13: read_switch_group(job); break;
        case 14: stray_bracket(job); break;
        case 15:  // 'P'
        case 16:  // 'Q'
            // The character's own code is the controller value: 80 for 'P', 81 for 'Q'.
            emit_controller(job, 102, job.current_character);
            break;
        case 17: play_note(job, '0'); break;  // 'W': note number 0, not a rest
        case 18: play_note(job, '1'); break;  // 'X'
        case 19: play_note(job, '2'); break;  // 'Y'
        case 20: play_note(job, '1'); break;  // 'Z'
        default: break;                       // the line end
    }
}

}  // namespace

void read_char(Job& job) {
    VoiceState& v = *job.current_voice;
    const uint8_t c = job.lines.next_char(v, v.cursor);
    // Stored before any handler runs, because dispatch and set_accidental take the character from
    // the job.
    job.current_character = c;
    if (v.cursor.is_null()) {
        if (v.note_on == 1) emit_note_off(job);
        v.flags = 0;
        v.step_done = 1;
        return;
    }
    // As a signed value a byte of 0x80 or more is negative and falls outside both ranges below.
    const auto sc = static_cast<int8_t>(c);
    if (sc >= '0' && sc <= '7') {
        if (!job.settings.line5 || sc == '0')
            play_note(job, c);
        else
            report_error(job, kErrUnknownCharacter, voice_line(job), c);
        return;
    }
    if (sc >= 'A' && sc <= 'G') {
        if (!job.settings.line5) {
            report_error(job, kErrUnknownCharacter, voice_line(job), c);
            return;
        }
        // Turns a letter into its degree above the key letter. With key letter 'G', 'G' gives '1',
        // while 'A' falls six below that and gets 7 added, which makes '2'.
        int digit = sc - job.settings.line5_key_letter + '1';
        if (digit < '1') digit += 7;
        job.current_character = static_cast<uint8_t>(digit);
        play_note(job, job.current_character);
        return;
    }
    if (c == 0) return;  // one NUL between two lines of a voice
    for (int i = 0; kScoreCharacters[i] != '\0'; ++i) {
        if (kScoreCharacters[i] == sc) {
            dispatch(job, i);
            return;
        }
    }
    report_error(job, kErrUnknownCharacter, voice_line(job), c);
}

}  // namespace melodine
