/*
 * Turns the observer calls of a run into diagnostics, notes and changes that carry a place in the
 * source and a time from the start of the piece. Voice times start again at each tempo change, so
 * rebase adds up the elapsed units in base_ and a recorded time is base_ plus the voice's own
 * time. A note is stored at its note_on with no length yet; sounding_ remembers its index until
 * note_off or run_ends fills the length in. interpretation_starts has to come before the rest,
 * because without lines_ no place can be found. When music is not collected, diagnostics still
 * are.
 */
#include "compiler/music_recorder.h"

#include <algorithm>

#include "compiler/header/module_header.h"
#include "compiler/interpret/interpretation.h"

namespace melodine {
namespace {

// The record of `v` whose text holds `at`: the current line, or the one
// the voice was in before a look-ahead moved the current line on.
bool holds(const LineStore& lines, LinePos record, const uint8_t* at) {
    if (record.is_null() || at == nullptr) return false;
    const auto* text = reinterpret_cast<const uint8_t*>(lines.text(record));
    // The end counts as inside: after the last character is read, the cursor stands one past it.
    return at >= text && at <= text + LineStore::text_length(record);
}

}  // namespace

// The cursor stands behind what was just read, so the search goes backwards. With the text "c^d"
// and the cursor at index 2, one step back gives the '^' at 1; a skip of ".^" moves on to the 'c'
// at 0, whose source column is returned. Both searches stop at index 0 even when nothing matched.
MusicRecorder::Place MusicRecorder::place_of(const VoiceState* v, std::string_view skip, char stop) {
    if (v == nullptr || v->current_line.is_null() || lines_ == nullptr) return {};
    const LineStore& lines = *lines_;
    LinePos& last = last_record_[v->voice_index & 15];
    LinePos record = v->current_line;
    if (!holds(lines, record, v->cursor.at)) {
        // In neither record: the line is still worth giving, but an offset into the wrong text
        // would yield a false column.
        if (!holds(lines, last, v->cursor.at)) return {lines.line_number(record), std::nullopt};
        record = last;
    }
    last = record;
    const uint32_t line = lines.line_number(record);
    const auto* text = reinterpret_cast<const uint8_t*>(lines.text(record));
    const uint8_t* at = v->cursor.at;
    // Nothing of this line has been read yet, so there is no character before the cursor to point
    // at.
    if (at == text) return {line, std::nullopt};
    --at;
    while (at > text && skip.find(static_cast<char>(*at)) != std::string_view::npos) --at;
    if (stop != '\0')
        while (at > text && *at != static_cast<uint8_t>(stop)) --at;
    return {line, source_.column(line, static_cast<uint32_t>(at - text))};
}

void MusicRecorder::diagnostic(const RaisedDiagnostic& d) {
    Diagnostic out;
    out.number = 6100 + d.number;
    out.severity = d.error ? Severity::error : Severity::warning;
    out.line = d.line;
    out.arguments = d.arguments;
    out.message = d.message;
    out.text = d.text;
    if (const VoiceState* v = d.voice) {
        out.bar = v->bar_number;
        out.voice_bar = v->voice_bar;
        out.voice = v->voice_index;
        const Place p = place_of(v, {});
        // After a look-ahead the cursor may be in another line than the one reported; its column
        // would not belong to d.line.
        if (p.line == d.line) out.column = p.column;
    }
    if (d.number == 7 && !d.error) out.timing = timing_;
    // Cleared at every diagnostic, so that a bar's timing cannot end up on a later warning.
    timing_.reset();
    diagnostics.push_back(std::move(out));
}

void MusicRecorder::interpretation_starts(const Interpretation& run, const OrkHeader& header) {
    // Set even when no music is collected, since the columns of diagnostics depend on it.
    lines_ = &run.lines;
    if (!collect_) return;
    music.tick_rate = run.settings.tick_rate;
    music.tempo = run.settings.tempo;
    music.key_offset = run.settings.key_offset;
    const int bar = run.settings.bar_length;
    // Whole multiples of 480 count as quarters, the rest as eighths: 1440 gives 3 beats of unit 4,
    // while 720 leaves 240 over and gives 3 beats of unit 8.
    music.beats = bar % 480 == 0 ? bar / 480 : bar / 240;
    music.beat_unit = bar % 480 == 0 ? 4 : 8;
    music.voice_channels.assign(16, -1);
    for (int i = 0; i < 16; ++i)
        if (run.voices[i].channel != kNoChannel) music.voice_channels[i] = run.voices[i].channel;
    // Offsets count from the start of the module, header included, so text_area begins at kSize; a
    // smaller offset means the text is absent.
    const auto text = [&](uint16_t offset) -> std::string {
        if (offset < OrkHeader::kSize) return {};
        return reinterpret_cast<const char*>(header.text_area.data() + offset - OrkHeader::kSize);
    };
    music.title = text(header.title_offset);
    music.composer = text(header.composer_offset);
    music.remark = text(header.remark_offset);
    // No stop at the first match: with several key lines the last one stays.
    for (uint32_t n = 1; n <= source_.line_count(); ++n) {
        const std::string& s = source_.line(n)->normalised.text;
        if (s.size() > 4 && (s.compare(0, 5, ".KEY ") == 0 || s.compare(0, 5, ".key ") == 0))
            music.key_text = s.substr(5);
    }
}

void MusicRecorder::note_on(const Interpretation& run, uint64_t time, uint8_t note, uint8_t velocity) {
    if (!collect_) return;
    const VoiceState& v = *run.current_voice;
    const int voice = v.voice_index & 15;
    // sounding_ has room for one note per voice, so a note still open is closed at the new one's
    // start; otherwise it would never get its length.
    if (sounding_[voice]) note_off(run, time);
    const Place p = place_of(run.current_voice, ".^");
    ScoreNote n;
    n.voice = static_cast<uint8_t>(voice);
    n.channel = static_cast<uint8_t>(v.channel & 15);
    n.line = p.line;
    n.column = p.column.value_or(0);
    n.start = base_ + time;
    n.pitch = note;
    n.velocity = velocity;
    // An index and not a pointer, because push_back may move the notes; taken before the push, it
    // is the new note's own.
    sounding_[voice] = music.notes.size();
    music.notes.push_back(n);
}

void MusicRecorder::note_off(const Interpretation& run, uint64_t time) {
    if (!collect_) return;
    const int voice = run.current_voice->voice_index & 15;
    if (!sounding_[voice]) return;
    ScoreNote& n = music.notes[*sounding_[voice]];
    const uint64_t end = base_ + time;
    n.length = static_cast<uint32_t>(end > n.start ? end - n.start : 0);
    sounding_[voice].reset();
}

void MusicRecorder::change(const Interpretation& run, ScoreChange::Kind kind, int value, int value2,
                           std::string_view text) {
    if (!collect_) return;
    const VoiceState& v = *run.current_voice;
    // Goes back to the '[' so that a change is placed at the start of its switch group.
    const Place p = place_of(run.current_voice, {}, '[');
    ScoreChange c;
    c.kind = kind;
    c.voice = v.voice_index;
    c.time = base_ + v.time;
    c.line = p.line;
    c.column = p.column.value_or(0);
    c.value = value;
    c.value2 = value2;
    c.text = std::string(text);
    music.changes.push_back(std::move(c));
}

void MusicRecorder::rebase(const Interpretation& run, uint64_t time) {
    // A voice that has ended keeps its time as it was: it moves no more.
    for (int i = 0; i < 16; ++i)
        if (run.voices[i].flags == 0 && !ended_[i]) ended_[i] = base_ + run.voices[i].time;
    // Raised only after the ended voices are fixed. A voice that ended at 960 before a change at
    // 1920 stays at 960; added to the new base later, it would come out at 2880.
    base_ += time;
}

void MusicRecorder::run_ends(const Interpretation& run) {
    if (!collect_) return;
    uint64_t end = 0;
    for (int i = 0; i < 16; ++i) end = std::max(end, ended_[i].value_or(base_ + run.voices[i].time));
    // Must come before the sorting below, which moves the notes and makes the indices in sounding_
    // meaningless.
    for (int voice = 0; voice < 16; ++voice) {
        if (!sounding_[voice]) continue;
        ScoreNote& n = music.notes[*sounding_[voice]];
        n.length = static_cast<uint32_t>(end > n.start ? end - n.start : 0);
        sounding_[voice].reset();
    }
    music.end = end;
    std::stable_sort(music.notes.begin(), music.notes.end(), [](const ScoreNote& a, const ScoreNote& b) {
        return a.start != b.start ? a.start < b.start : a.voice < b.voice;
    });
    std::stable_sort(music.changes.begin(), music.changes.end(),
                     [](const ScoreChange& a, const ScoreChange& b) { return a.time < b.time; });
}

}  // namespace melodine
