/*
 * Turns the note characters of the current voice into note-on and note-off events and moves that
 * voice's clock forward. play_note gets its length from group_duration, reads ahead for a dot,
 * dash or tie, writes the events and sets step_done, which ends the scheduler's reading loop. The
 * tie_state, sounding and note_on it leaves behind decide what the next note or dash does.
 * job.current_voice must be set before a note is played or extended.
 */
#include "interp/notes.h"

#include "app/job.h"
#include "diag/diagnostics.h"
#include "output/event_writer.h"

namespace melodine {
namespace {

constexpr int kDegreeSemitones[] = {0, 2, 4, 5, 7, 9, 11};
constexpr int kMaxSlashes = 5;  // from five on a note lasts nothing

// Moves one step towards the target without passing it: from 64 to 80 by 10, successive notes get
// 64, 74 and 80.
void ramp_velocity(VoiceState& v) {
    const int now = v.velocity;
    const int target = v.target_velocity;
    const int step = v.velocity_step;
    if (now > target)
        v.velocity = static_cast<int8_t>(now - target > step ? now - step : target);
    else if (now < target)
        v.velocity = static_cast<int8_t>(target - now > step ? now + step : target);
}

}  // namespace

// Degree '3' in octave 3 with no accidental and a key_offset of 3 gives 4 + 0 + 36 + 3 + 21 = 64.
int16_t note_number(const Job& job, uint8_t degree) {
    if (degree < '1' || degree > '7') return 0;  // 'W' sounds as note 0
    const VoiceState& v = *job.current_voice;
    const int i = degree - '1';
    return static_cast<int16_t>(kDegreeSemitones[i] + v.accidentals[i] + v.octave * 12 +
                                job.settings.key_offset + 21);
}

int count_slashes(Job& job, LinePos position) {
    VoiceState& v = *job.current_voice;
    int n = 0;
    while (!position.is_null() && job.lines.peek(position) == '/') {
        job.lines.next_char(v, position);
        ++n;
    }
    return n;
}

// Scans a copy of the cursor for the mark that closes the group, so the notes passed over are
// still there to be read.
int16_t group_duration(Job& job) {
    VoiceState& v = *job.current_voice;
    LinePos p = v.cursor;
    for (;;) {
        const uint8_t c = job.lines.next_char(v, p);
        if (p.is_null()) return 0;
        switch (c) {
            case ' ':
            case '-':
            case '[':
            case '|':
                return 480;
            case '/': {
                const int n = count_slashes(job, p);
                // The first slash is already consumed and n counts the rest: one slash gives 240,
                // two 120, five 15, six 0.
                return static_cast<int16_t>(n < kMaxSlashes ? 240 >> n : 0);
            }
            case 'T': {
                const int n = count_slashes(job, p);
                // T alone gives 320 and T/ gives 160; with five or more slashes the length is 320
                // again.
                return static_cast<int16_t>(n < kMaxSlashes ? 320 >> n : 320);
            }
            default:
                break;  // notes, dots, ties, accidentals, octave marks, line ends
        }
    }
}

void play_note(Job& job, uint8_t degree) {
    VoiceState& v = *job.current_voice;
    if (v.tie_state == kHeld) emit_note_off(job);
    // Measured once and kept in v.duration, so later notes of the group share it until it is
    // zeroed, as extend_note does.
    if (v.duration == 0) v.duration = group_duration(job);
    int length = v.duration;
    if (length != 0) {
        LinePos look = v.cursor;
        if (job.lines.next_char(v, look) == '.') {
            // A dot lengthens this note alone: 240 becomes 360 here, while v.duration stays 240.
            length += v.duration >> 1;
            v.cursor = look;
        }
        if (job.current_character == '0') {
            if (v.tie_state == kTied) emit_note_off(job);
            v.sounding = v.tie_state = v.note_on = 0;
        } else {
            // A note above 127 can arise (key G#, octave 7, a sharp seventh):
            // it must never reach the stream as a data byte.
            uint8_t note = static_cast<uint8_t>(note_number(job, degree));
            if (note > 127) note = 127;
            bool continued = false;
            // A tie to the same pitch lets the old note ring on with no new note-on; another pitch
            // ends it first.
            if (v.tie_state == kTied) {
                if (note == v.last_note)
                    continued = true;
                else
                    emit_note_off(job);
            }
            v.tie_state = kTieNone;
            v.sounding = 1;
            v.note_on = 1;
            look = v.cursor;
            const uint8_t next = job.lines.next_char(v, look);
            // The dash stays unread for extend_note, whereas '^' is consumed. Clearing sounding
            // keeps scan_voices from ending the note when its time is up.
            if (next == '-') {
                v.tie_state = kHeld;
                v.sounding = 0;
            } else if (next == '^') {
                v.cursor = look;
                v.tie_state = kTied;
                v.sounding = 0;
            }
            if (!continued) {
                v.last_note = note;
                emit_note_on(job, note, v.velocity);
            }
        }
        v.time += static_cast<uint32_t>(length);
        v.bar_time = static_cast<uint16_t>(v.bar_time + length);
        v.step_done = 1;
    }
    ramp_velocity(v);
}

// Adds a quarter to the last note. A rest clears note_on, so a dash after one is an error;
// step_done is set even then, or the scheduler would go on reading this voice.
void extend_note(Job& job) {
    VoiceState& v = *job.current_voice;
    if (v.note_on == 1) {
        v.time += 480;
        v.bar_time = static_cast<uint16_t>(v.bar_time + 480);
        LinePos look = v.cursor;
        if (job.lines.next_char(v, look) == '^') {
            v.cursor = look;
            v.tie_state = kTied;
            v.sounding = 0;
        }
    } else {
        report_error(job, kErrNoNoteBefore, voice_line(job), '-');
    }
    v.duration = 0;
    v.step_done = 1;
}

void lone_tie(Job& job) { report_warning(job, kWarnTieNotAfterNote, voice_line(job)); }

}  // namespace melodine
