/*
 * Reads a bracketed group of switches from the current voice's text and carries them out from left
 * to right. read_switch_group copies the group into a local buffer, apply_switches cuts it up in
 * place, and a table leads from a switch's name to its handler, which gets a pointer into that
 * buffer. Handlers change the voice, change the settings shared by all voices, or emit controller
 * events. A rejected switch is reported and the rest of the group still runs.
 */
#include "compiler/interpret/switches.h"

#include "format/ork_format.h"

#include <cstdio>
#include <cstring>

#include "compiler/fast_paths.h"
#include "compiler/diag/reporter.h"
#include "compiler/interpret/interpretation.h"
#include "compiler/observer.h"
#include "compiler/diag/diagnostics.h"
#include "compiler/emit/event_writer.h"
#include "compiler/interpret/voice_events.h"
#include "compiler/interpret/instrument_change.h"
#include "compiler/scan/byte_scan.h"
#include "compiler/header/dot_commands.h"
#include "compiler/read/text.h"

namespace melodine {
namespace {

// Counts the closing bracket too: 159 characters of text and ']' still fit.
constexpr int kGroupLimit = 160;
// Beats in the high four bits, beat unit in the low four: 0x68 is 6/8.
constexpr uint8_t kTimeSignatures[] = {0x14, 0x24, 0x34, 0x44, 0x38, 0x68, 0x98};

// Guards the switches that change settings common to all voices; from any other voice they are
// reported and have no effect.
bool in_voice_1(Interpretation& run, const char* subject) {
    if (run.current_voice->voice_index == 0) return true;
    report_error(run.report, in_voice(run), kErrNotInM1, subject);
    return false;
}

void time_signature(Interpretation& run, char* value) {
    if (!in_voice_1(run, "time signature")) return;
    const char* slash = std::strchr(value, '/');
    const int32_t n = read_decimal(value);
    const int32_t d = slash != nullptr ? read_decimal(slash + 1) : 0;
    bool valid = false;
    for (const uint8_t sig : kTimeSignatures)
        if (n == sig >> 4 && d == (sig & 0x0F)) valid = true;
    if (!valid) {
        report_error(run.report, in_voice(run), kErrTimeSignature);
        return;
    }
    // Bars in progress are measured against the old bar length, so this loop comes before the new
    // one is stored. The flags must equal both bits: a voice not yet started, or already ended
    // with flags 0, gets no warning.
    for (int i = 1; i < kVoices; ++i) {
        VoiceState& other = run.voices[i];
        if (other.flags == (kHasMusic | kStarted) && other.bar_check != 0 &&
            other.bar_time != run.settings.bar_length) {
            if (run.report.observer != nullptr)
                run.report.observer->bar_timing(run.settings.bar_length, other.bar_time);
            report_warning(run.report, Where{run.lines.line_number(other.current_line), run.current_voice},
                           kWarnWrongTiming);
        } else
            other.bar_check = 0;
    }
    // The check above leaves only 4 or 8 as d, so the division is exact and never by zero: 3/4
    // gives 480 * 3 = 1440, and 6/8 gives 240 * 6 = 1440.
    run.settings.bar_length = static_cast<uint16_t>((1920 / d) * n);
    if (run.report.observer != nullptr)
        run.report.observer->change(run, ScoreChange::Kind::time_signature, n, d, {});
}

// Makes the moment of the change, t1, the new time zero of the active voices. The scheduler steps
// the voice with the smallest time, so while voice 1 takes its step no active voice is earlier
// than t1 and the unsigned subtraction stays in range: with t1 at 960, a voice at 1440 goes on at
// 480.
void tempo(Interpretation& run, char* value) {
    if (!in_voice_1(run, "tempo")) return;
    const int32_t t = read_decimal(value);
    if (t < 50 || t > 240) {
        report_warning(run.report, in_voice(run), kWarnInvalidTempo);
        return;
    }
    VoiceState& first = run.voices[0];
    const uint64_t t1 = first.time;
    for (int i = 1; i < kVoices; ++i) {
        VoiceState& other = run.voices[i];
        if (other.sounding == 1) {
            // The note ends at the change, its delta still at the old tempo.
            run.current_voice = &other;
            // The voice's time is set to t1 just for the note-off, then restored relative to t1. A
            // note held or tied onward has sounding 0, so it takes the other branch and is not cut
            // here.
            const uint64_t own = other.time;
            other.time = t1;
            emit_note_off(run);
            other.time = own - t1;
        } else if (other.flags != 0) {
            other.time -= t1;
        }
    }
    // The time from the last event to the change point, at the old tempo,
    // goes into the next delta instead of being lost with the old clock.
    EventWriter& ev = run.events;
    // Needs the old tempo and the old event tick, so it must run before the tempo is overwritten
    // and the event clock restarted.
    if (t1 != ev.last_event_time)
        ev.pending_ticks += tick_of(t1, run.settings.tick_rate, run.settings.tempo) - ev.last_event_tick;
    run.settings.tempo = static_cast<uint16_t>(t);
    // interpret_score compares this count after a step and then rebuilds the keys of all voices;
    // otherwise it would go on picking by times from before the change.
    ++run.tempo_changes;
    if (run.report.observer != nullptr) {
        run.current_voice = &first;
        run.report.observer->change(run, ScoreChange::Kind::tempo, t, 0, {});
        run.report.observer->rebase(run, t1);
    }
    restart_event_clock(run);
    first.time = 0;
    // The loop above may have left another voice current, and the rest of the group belongs to
    // voice 1.
    run.current_voice = &first;
    if (run.report.level_detail())
        std::fprintf(run.report.out, "Tempo = %d (line %u - bar %d)\n", t, voice_line(run), first.bar_number);
}

// Takes start, target and step, separated by dots, the last two optional. With 80.100.10 the next
// notes sound at 80, 90 and 100, as play_note ramps after taking a note's velocity. A bad target
// is reported, but the start value already holds.
void velocity(Interpretation& run, char* value) {
    VoiceState& v = *run.current_voice;
    char* dot = std::strchr(value, '.');
    if (dot != nullptr) *dot = '\0';
    const int32_t vel = read_decimal(value);
    if (vel < 1 || vel > 127) {
        report_warning(run.report, in_voice(run), kWarnInvalidVelocity, value);
        return;
    }
    // Setting both ends any ramp still under way; a lone number therefore gives a constant
    // velocity.
    v.velocity = v.target_velocity = static_cast<int8_t>(vel);
    v.velocity_step = 5;
    if (dot == nullptr || dot[1] == '\0') return;
    char* target_text = dot + 1;
    char* step_text = std::strchr(target_text, '.');
    if (step_text != nullptr) *step_text++ = '\0';
    const int32_t target = read_decimal(target_text);
    if (target < 1 || target > 127) {
        report_warning(run.report, in_voice(run), kWarnInvalidVelocity, target_text);
        return;
    }
    v.target_velocity = static_cast<int8_t>(target);
    const int32_t step = step_text != nullptr ? read_decimal(step_text) : 0;
    // A missing or out-of-range step leaves the 5 set above, which keeps the range ramp_velocity
    // relies on.
    if (step >= 1 && step <= 32) v.velocity_step = static_cast<int8_t>(step);
}

// With an arrow, only the text after it sets the offset that note_number adds. The letter before
// it is stored when line5 is set, even if the key then proves invalid.
void key(Interpretation& run, char* value) {
    if (!in_voice_1(run, "key signature")) return;
    char* arrow = std::strchr(value, '>');
    if (run.settings.line5) {
        for (const char* p = value; *p != '\0' && *p != '>'; ++p)
            if (*p >= 'A' && *p <= 'G') run.settings.line5_key_letter = *p;
    }
    const char* key_text = arrow != nullptr ? arrow + 1 : value;
    int offset = 0;
    if (parse_key(run.report, key_text, offset, in_voice(run))) {
        run.settings.key_offset = static_cast<int16_t>(offset);
        if (run.report.observer != nullptr)
            run.report.observer->change(run, ScoreChange::Kind::key, offset, 0, key_text);
    } else
        report_warning(run.report, in_voice(run), kWarnInvalidKey);
}

void instrument(Interpretation& run, char* value) { select_instrument(run, value); }

void mode(Interpretation& run, char* value) {
    if (value[0] != 'M' && value[0] != 'P') {
        report_error(run.report, in_voice(run), kErrInvalidMode, value);
        return;
    }
    const int percussion = value[0] == 'P' ? 1 : 0;
    emit_controller(run, ork::kModeController, static_cast<uint8_t>(percussion));
    if (run.report.observer != nullptr)
        run.report.observer->change(run, ScoreChange::Kind::mode, percussion, 0, {});
}

// Accepts a quoted character or a number: 'A' in quotes and 65 give the same marker.
void marker(Interpretation& run, char* value) {
    int32_t m = 0;
    if (value[0] == '\'' && value[1] != '\0' && value[2] == '\'')
        m = static_cast<uint8_t>(value[1]);
    else
        m = read_decimal(value);
    if (m < 1 || m > 255) {
        report_warning(run.report, in_voice(run), kWarnInvalidMarker, value);
        return;
    }
    emit_controller(run, ork::kMarkerController, static_cast<uint8_t>(m));
    if (run.report.observer != nullptr) run.report.observer->change(run, ScoreChange::Kind::marker, m, 0, {});
}

void side(Interpretation& run, char* value) {
    const char c = value[0];
    if (c != 'B' && c != 'L' && c != 'R') {
        report_warning(run.report, in_voice(run), kWarnInvalidSide, value);
        return;
    }
    // Both sides are sent each time, so choosing one also turns the other off: L emits left on,
    // then right off.
    const bool left = c != 'R';
    const bool right = c != 'L';
    emit_controller(run, ork::kSidesController,
                    static_cast<uint8_t>(ork::kSideLeftEvent + (left ? ork::kSideOn : 0)));
    emit_controller(run, ork::kSidesController, static_cast<uint8_t>(right ? ork::kSideOn : 0));
    if (run.report.observer != nullptr) run.report.observer->change(run, ScoreChange::Kind::side, c, 0, {});
}

// Lets a switch be accepted without effect instead of being reported as unknown; it still needs a
// value.
void nothing(Interpretation&, char*) {}

struct Switch {
    const char* name;
    void (*run)(Interpretation&, char*);
};

constexpr Switch kSwitches[] = {
    {"T", time_signature}, {"S", tempo},   {"VEL", velocity}, {"1", key},
    {"INS", instrument},   {"MODE", mode}, {"O", marker},     {"X", side},
    {"P", nothing},        {"V", nothing}, {"R", nothing},
};

}  // namespace

// A group must close on its own line, since a line end reads as 0 and stops the loop, as do '['
// and '|'. On an error none of its switches run, and the cursor stays after what was read.
void read_switch_group(Interpretation& run) {
    VoiceState& v = *run.current_voice;
    char group[kGroupLimit + 1];
    int stored = 0;
    uint8_t last = ' ';
    while (last != ']' && last != '[' && last != '|' && last != 0) {
        const uint8_t c = run.lines.next_char(v, v.cursor);
        last = c;
        if (v.cursor.is_null()) break;  // the end of the voice
        group[stored++] = static_cast<char>(c);
        if (stored == kGroupLimit) break;
    }
    if (last == ']' && stored > 0 && group[stored - 1] == ']') {
        group[stored - 1] = '\0';
        apply_switches(run, group);
    } else {
        report_error(run.report, in_voice(run), kErrBracketMissing);
    }
}

// The text must be writable: separators are overwritten with NULs. Empty items are skipped, and
// spaces are trimmed around the name but not the value.
void apply_switches(Interpretation& run, char* text) {
    char* item = text;
    char* rest = nullptr;
    for (; split_token(item, rest, ','); item = rest) {
        if (item[0] == '\0') continue;
        char* name = item;
        char* value = item;
        while (*value != '=' && *value != '\0') ++value;
        char* name_end = value;
        // Ending the name here first also stops the skip over leading spaces when the name is
        // blank.
        if (*value == '=') *value++ = '\0';  // else the value is the empty end
        while (*name == ' ') ++name;
        while (name_end > name && name_end[-1] == ' ') --name_end;
        *name_end = '\0';
        if (value[0] != '\0') {
            bool found = false;
            for (const Switch& s : kSwitches) {
                // The first letter is a cheap filter; the full comparison tells V from VEL.
                if (s.name[0] == name[0] && std::strcmp(s.name, name) == 0) {
                    s.run(run, value);
                    found = true;
                    break;
                }
            }
            if (!found) report_error(run.report, in_voice(run), kErrUnknownSwitch, name);
        } else if (name[0] >= 'A' && name[0] <= 'G' && name[1] == '\0') {
            // A to G stand for octaves 0 to 6: [D] stores 3, which note_number turns into 36
            // semitones.
            run.current_voice->octave = static_cast<int8_t>(name[0] - 'A');
        } else {
            report_error(run.report, in_voice(run), kErrParameterMissing, name);
        }
    }
}

// read_switch_group consumes the bracket that closes a group, so this one has no group to close.
void stray_bracket(Interpretation& run) {
    report_error(run.report, in_voice(run), kErrUnknownCharacter, ']');
}

}  // namespace melodine
