#include "compiler/interpret/notes.h"

#include <array>

#include "compiler/fast_paths.h"
#include "compiler/diag/reporter.h"
#include "compiler/interpret/interpretation.h"
#include "compiler/observer.h"
#include "compiler/diag/diagnostics.h"
#include "compiler/emit/event_writer.h"
#include "compiler/interpret/voice_events.h"
#include "compiler/scan/byte_scan.h"

namespace melodine {
namespace {

constexpr int kDegreeSemitones[] = {0, 2, 4, 5, 7, 9, 11};
constexpr int kMaxSlashes = 5;  // from five on a note lasts nothing

// The marks that end a note group, looked up instead of compared one by one.
enum GroupEnd : uint8_t { kNoEnd, kQuarter, kHalved, kTriplet };

constexpr std::array<uint8_t, 256> make_group_ends() {
    std::array<uint8_t, 256> ends{};
    for (const char c : {' ', '-', '[', '|'}) ends[static_cast<uint8_t>(c)] = kQuarter;
    ends['/'] = kHalved;
    ends['T'] = kTriplet;
    return ends;
}
constexpr std::array<uint8_t, 256> kGroupEnds = make_group_ends();

// The length of a group by its end and the count of the slashes that follow
// (five and more alike): a table, as both come at random.
constexpr int16_t kGroupDurations[4][kMaxSlashes + 1] = {{0, 0, 0, 0, 0, 0},
                                                         {480, 480, 480, 480, 480, 480},  // ' ' '-' '[' '|'
                                                         {240, 120, 60, 30, 15, 0},       // '/'
                                                         {320, 160, 80, 40, 20, 320}};    // 'T'

int16_t duration_of(uint8_t end, int slashes) {
    return kGroupDurations[kGroupEnds[end]][slashes < kMaxSlashes ? slashes : kMaxSlashes];
}

// One step toward the target, at most velocity_step (always 1 to 32) long.
// Most notes are not on a ramp; on one, a clamp without branches, as ramps
// go up and down at random.
void ramp_velocity(VoiceState& v) {
    if (v.velocity == v.target_velocity) return;
    const int now = v.velocity;
    const int gap = v.target_velocity - now;
    const int step = v.velocity_step;
    const int move = gap > step ? step : gap < -step ? -step : gap;
    v.velocity = static_cast<int8_t>(now + move);
}

// The character at `at`, a position of the voice's cursor line, without
// moving. Like every look-ahead, looking at a line end moves the voice's
// current line on to its next line (the rest reads the NUL).
uint8_t look_at(const Interpretation& run, VoiceState& v, const uint8_t* at) {
    if (at == nullptr) return 0;
    const uint8_t c = *at;
    if (c == 0) [[unlikely]] {
        LinePos look{at, v.cursor.block};
        run.lines.next_char(v, look);
    }
    return c;
}

}  // namespace

int16_t note_number(const Interpretation& run, uint8_t degree) {
    if (degree < '1' || degree > '7') return 0;  // 'W' sounds as note 0
    const VoiceState& v = *run.current_voice;
    const int i = degree - '1';
    return static_cast<int16_t>(kDegreeSemitones[i] + v.accidentals[i] + v.octave * 12 +
                                run.settings.key_offset + 21);
}

int count_slashes(Interpretation& run, LinePos position) {
    VoiceState& v = *run.current_voice;
    int n = 0;
    while (!position.is_null() && run.lines.peek(position) == '/') {
        run.lines.next_char(v, position);
        ++n;
    }
    return n;
}

namespace {

// Bit i set when at[i] ends a note group (or the line). Two pairs are
// tested at once: ' ' and NUL differ in bit 5 alone, '-' and '/' in bit 1.
uint32_t group_ends(const uint8_t* at) {
    const scan::Bytes16 c = scan::load(at);
    const scan::Bytes16 blank_or_nul = scan::eq(c | scan::splat(0x20), ' ');
    const scan::Bytes16 dash_or_slash = scan::eq(c | scan::splat(0x02), '/');
    const scan::Bytes16 marks = scan::eq(c, 'T') | scan::eq(c, '[') | scan::eq(c, '|');
    return scan::mask(blank_or_nul | dash_or_slash | marks);
}

// The length of the group from `at` on, when it ends within the next 16
// bytes of the line, as most do; 0 otherwise (or when it lasts nothing).
int16_t quick_group_duration(const uint8_t* at) {
    const uint32_t ends = group_ends(at);
    if (ends == 0) return 0;
    const uint8_t* end = at + scan::lowest(ends);
    return *end != 0 ? duration_of(*end, scan::leading_among<'/'>(end + 1)) : 0;
}

}  // namespace

namespace {

// The last scan's finding, when it holds for a scan from the cursor: the
// group's length, and the current line moved on as that scan would.
bool known_group_end(VoiceState& v, int16_t& duration) {
    const GroupScan& known = v.group_scan;
    if (!kFastPaths || known.from.is_null() || before(v.cursor, known.from)) return false;
    if (!known.until.is_null() && before(known.until, v.cursor)) return false;
    if (!known.line.is_null() && before(v.cursor, LineStore::text_start(known.line)))
        v.current_line = known.line;
    duration = known.duration;
    return true;
}

}  // namespace

int16_t group_duration(Interpretation& run) {
    VoiceState& v = *run.current_voice;
    if (v.cursor.is_null()) return 0;  // the end of the voice
    if (kFastPaths)
        if (const int16_t quick = quick_group_duration(v.cursor.at); quick != 0) return quick;
    // A group that lasts nothing (its end missing, or five slashes and
    // more) is scanned once, not again for each of its notes.
    int16_t duration = 0;
    if (known_group_end(v, duration)) return duration;
    // Otherwise character by character. Notes, dots, ties, accidentals,
    // octave marks and line ends are passed over; a line end of the last
    // line is the end of the voice.
    const LinePos from = v.cursor;
    LinePos p = from;
    bool crossed = false;  // into a later line, which is current now
    uint8_t c = 0;
    for (;;) {
        c = run.lines.next_char(v, p);
        if (kGroupEnds[c] != kNoEnd) break;
        if (p.is_null()) {
            v.group_scan = {from, {}, crossed ? v.current_line : LinePos{}, 0};
            return 0;
        }
        crossed = crossed || c == 0;
    }
    const LinePos until{p.at - 1, p.block};
    duration = duration_of(c, count_slashes(run, p));
    v.group_scan = {from, until, crossed ? v.current_line : LinePos{}, duration};
    return duration;
}

namespace {

// A note above 127 can arise (key G#, octave 7, a sharp seventh): it must
// never reach the stream as a data byte.
uint8_t note_to_sound(const Interpretation& run, uint8_t degree) {
    const auto note = static_cast<uint8_t>(note_number(run, degree));
    return note > 127 ? 127 : note;
}

// What follows a note (or its dot), at `at`: '-' holds it into the next
// group, '^' ties it to the next note.
void take_tie_mark(VoiceState& v, uint8_t next, const uint8_t* at) {
    if (next == '-') {
        v.tie_state = kHeld;
        v.sounding = 0;
    } else if (next == '^') {
        v.cursor.at = at + 1;
        v.tie_state = kTied;
        v.sounding = 0;
    }
}

// Any note or rest, the whole way.
[[gnu::noinline]] void play_any_note(Interpretation& run, uint8_t degree) {
    VoiceState& v = *run.current_voice;
    if (v.tie_state == kHeld) emit_note_off(run);
    if (v.duration == 0) v.duration = group_duration(run);
    int length = v.duration;
    if (length != 0) {
        // What follows the note and maybe its dot, looked at in place: none
        // of '.', '-' and '^' ends a line.
        const uint8_t* at = v.cursor.at;
        uint8_t next = look_at(run, v, at);
        const bool dotted = next == '.';
        if (dotted) {
            length += v.duration >> 1;
            v.cursor.at = ++at;
        }
        if (run.current_character == '0') {
            if (v.tie_state == kTied) emit_note_off(run);
            v.sounding = v.tie_state = v.note_on = 0;
        } else {
            const uint8_t note = note_to_sound(run, degree);
            bool continued = false;
            if (v.tie_state == kTied) {
                if (note == v.last_note)
                    continued = true;
                else
                    emit_note_off(run);
            }
            v.tie_state = kTieNone;
            v.sounding = 1;
            v.note_on = 1;
            // What follows the note (or its dot). Without a dot that is the
            // character already looked at: looking again would find the
            // same, and cross into the same next line.
            if (dotted) next = look_at(run, v, at);
            take_tie_mark(v, next, at);
            if (!continued) {
                v.last_note = note;
                emit_note_on(run, note, v.velocity);
            }
        }
        v.time += static_cast<uint64_t>(length);
        v.bar_time = static_cast<uint16_t>(v.bar_time + length);
        v.step_done = 1;
    }
    ramp_velocity(v);
}

}  // namespace

void play_note(Interpretation& run, uint8_t degree) {
    VoiceState& v = *run.current_voice;
    // The common note: nothing held or tied before it, the length of its
    // group known or found within the next 16 bytes, and no line end after
    // it or its dot. All of that is known before anything changes, and the
    // note-on is written last, so that nothing needs keeping across a call.
    // Every other note and rest goes the whole way.
    if (!kFastPaths || v.tie_state != kTieNone || run.current_character == '0' || v.cursor.at == nullptr)
        return play_any_note(run, degree);
    const uint8_t* at = v.cursor.at;
    const int16_t duration = v.duration != 0 ? v.duration : quick_group_duration(at);
    const bool dotted = *at == '.';
    const uint8_t next = at[dotted ? 1 : 0];
    if (duration == 0 || next == 0) return play_any_note(run, degree);

    v.duration = duration;
    int length = duration;
    if (dotted) {
        length += duration >> 1;
        v.cursor.at = ++at;
    }
    const uint8_t note = note_to_sound(run, degree);
    v.sounding = 1;
    v.note_on = 1;
    take_tie_mark(v, next, at);
    v.last_note = note;
    const uint64_t start = v.time;
    const int8_t velocity = v.velocity;
    v.time += static_cast<uint64_t>(length);
    v.bar_time = static_cast<uint16_t>(v.bar_time + length);
    v.step_done = 1;
    ramp_velocity(v);
    emit_note_on_at(run, start, note, velocity);
}

void extend_note(Interpretation& run) {
    VoiceState& v = *run.current_voice;
    if (v.note_on == 1) {
        v.time += 480;
        v.bar_time = static_cast<uint16_t>(v.bar_time + 480);
        if (look_at(run, v, v.cursor.at) == '^') {
            ++v.cursor.at;
            v.tie_state = kTied;
            v.sounding = 0;
        }
    } else {
        report_error(run.report, in_voice(run), kErrNoNoteBefore, '-');
    }
    v.duration = 0;
    v.step_done = 1;
}

void lone_tie(Interpretation& run) { report_warning(run.report, in_voice(run), kWarnTieNotAfterNote); }

}  // namespace melodine
