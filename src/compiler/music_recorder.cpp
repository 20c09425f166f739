/*
 * Turns the interpreter's callbacks into diagnostics, notes, changes and bars, each placed by line
 * and, where one is found, column. interpretation_starts stores the lines that place_of needs;
 * later callbacks gather notes and bars per voice, and base_ plus a voice's time gives units that
 * run on across tempo changes. run_ends then closes open notes, merges them, sorts the changes and
 * lays the bar grid, in that order. Without collect_, only diagnostics are recorded.
 */
#include "compiler/music_recorder.h"

#include <algorithm>

#include "compiler/bar_records.h"
#include "compiler/header/module_header.h"
#include "compiler/interpret/interpretation.h"

namespace melodine {
namespace {

// The record of `v` whose text holds `at`: the current line, or the one
// the voice was in before a look-ahead moved the current line on.
bool holds(const LineStore& lines, LinePos record, const uint8_t* at) {
    if (record.is_null() || at == nullptr) return false;
    const auto* text = reinterpret_cast<const uint8_t*>(lines.text(record));
    // The end counts as inside: a cursor just past the last character still belongs to this
    // record, since place_of looks at the character before it.
    return at >= text && at <= text + LineStore::text_length(record);
}

}  // namespace

MusicRecorder::Place MusicRecorder::place_of(const VoiceState* v, std::string_view skip, char stop) {
    if (v == nullptr || v->current_line.is_null() || lines_ == nullptr) return {};
    const LineStore& lines = *lines_;
    LinePos& last = last_record_[v->voice_index & 15];
    LinePos record = v->current_line;
    if (!holds(lines, record, v->cursor.at)) {
        // When neither record holds the cursor, only the current line's number is given, and
        // last_record_ stays as it was.
        if (!holds(lines, last, v->cursor.at)) return {lines.line_number(record), std::nullopt};
        record = last;
    }
    last = record;
    const uint32_t line = lines.line_number(record);
    const auto* text = reinterpret_cast<const uint8_t*>(lines.text(record));
    const uint8_t* at = v->cursor.at;
    // No character stands before the cursor here, and stepping back would leave the text.
    if (at == text) return {line, std::nullopt};
    // With the cursor after "c." and `skip` ".^", this lands on '.', and the loop goes on to 'c'.
    // Both loops halt at the record's first character even if nothing matched.
    --at;
    while (at > text && skip.find(static_cast<char>(*at)) != std::string_view::npos) --at;
    if (stop != '\0')
        while (at > text && *at != static_cast<uint8_t>(stop)) --at;
    const std::string_view stored(reinterpret_cast<const char*>(text), LineStore::text_length(record));
    return {line, places_.stored_column(line, stored, static_cast<uint32_t>(at - text),
                                        columns_[v->voice_index & 15])};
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
        // The cursor may stand in another line than the one the diagnostic names, and a column
        // from there would point at the wrong text.
        if (p.line == d.line) out.column = p.column;
    }
    out.place = places_.file_place(out.line, out.column.value_or(0));
    // bar_timing is called just before its warning, number 7; the reset after every diagnostic
    // keeps a timing from reaching a later one.
    if (d.number == 7 && !d.error) out.timing = timing_;
    timing_.reset();
    // This has to precede the push, because whole_character compares with the last diagnostic
    // kept; false drops this one.
    if (d.error && d.number == 10 && out.column && !whole_character(out)) return;
    diagnostics.push_back(std::move(out));
}

bool MusicRecorder::whole_character(Diagnostic& d) const {
    const std::string_view text = places_.text();
    const std::size_t at = places_.compiler_offset(d.line, *d.column);
    if (!places_.utf8() || at >= text.size() || static_cast<unsigned char>(text[at]) < 0x80) return true;
    const std::size_t lead = d.place.offset;
    if (lead != at) {
        // A later byte: its character has had its diagnostic when the
        // lead byte stood in the same run of the music.
        const bool told = !diagnostics.empty() && diagnostics.back().number == d.number &&
                          diagnostics.back().place.offset == lead;
        if (told) return false;
    }
    const std::string whole(text.substr(lead, places_.character_bytes(lead)));
    const std::string byte(1, text[at]);
    const auto rename = [&](std::string& s) {
        // The byte is sought between its quotes, so an equal byte elsewhere in the string is not
        // replaced; a string without it stays unchanged.
        const std::size_t found = s.find("'" + byte + "'");
        if (found != std::string::npos) s.replace(found + 1, 1, whole);
    };
    rename(d.message);
    rename(d.text);
    if (!d.arguments.empty()) d.arguments.front() = whole;
    return true;
}

void MusicRecorder::interpretation_starts(const Interpretation& run, const OrkHeader& header) {
    // Set before the collect_ test, since diagnostics need the lines for their columns even when
    // no music is collected.
    lines_ = &run.lines;
    if (!collect_) return;
    music.tick_rate = run.settings.tick_rate;
    music.tempo = run.settings.tempo;
    music.key_offset = run.settings.key_offset;
    const int bar = run.settings.bar_length;
    // 1920 units give 4/4 and 1440 give 3/4; 720 is no multiple of 480, so it becomes 3/8.
    music.beats = bar % 480 == 0 ? bar / 480 : bar / 240;
    music.beat_unit = bar % 480 == 0 ? 4 : 8;
    music.voice_channels.assign(16, -1);
    for (int i = 0; i < 16; ++i)
        if (run.voices[i].channel != kNoChannel) music.voice_channels[i] = run.voices[i].channel;
    // Offsets count from the start of the header, with the text area following its kSize bytes; a
    // smaller offset means there is no text.
    const auto text = [&](uint16_t offset) -> std::string {
        if (offset < OrkHeader::kSize) return {};
        return reinterpret_cast<const char*>(header.text_area.data() + offset - OrkHeader::kSize);
    };
    music.title = text(header.title_offset);
    music.composer = text(header.composer_offset);
    music.remark = text(header.remark_offset);
    // The header is read up to the first voice line, and so is its key.
    for (uint32_t n = 1; n <= places_.line_count() && places_.voice(n) < 0; ++n) {
        if (places_.sort(n) != LineSort::dot) continue;
        const std::string s = places_.normalised(n).text;
        // The loop does not stop at a match, so the last such line before the first voice line
        // decides.
        if (s.size() > 4 && (s.compare(0, 5, ".KEY ") == 0 || s.compare(0, 5, ".key ") == 0))
            music.key_text = s.substr(5);
    }
}

void MusicRecorder::note_on(const Interpretation& run, uint64_t time, uint8_t note, uint8_t velocity) {
    if (!collect_ || !notes_) return;
    const VoiceState& v = *run.current_voice;
    const int voice = v.voice_index & 15;
    // A voice holds one sounding note at a time, so the earlier one ends where the new one starts.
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
    // An index rather than a pointer, because the vector may move its notes as it grows.
    sounding_[voice] = voice_notes_[voice].size();
    voice_notes_[voice].push_back(n);
}

void MusicRecorder::note_off(const Interpretation& run, uint64_t time) {
    if (!collect_ || !notes_) return;
    const int voice = run.current_voice->voice_index & 15;
    if (!sounding_[voice]) return;
    ScoreNote& n = voice_notes_[voice][*sounding_[voice]];
    const uint64_t end = base_ + time;
    // The test keeps the unsigned difference from wrapping; an end at or before the start gives
    // length 0.
    n.length = static_cast<uint32_t>(end > n.start ? end - n.start : 0);
    sounding_[voice].reset();
}

void MusicRecorder::change(const Interpretation& run, ScoreChange::Kind kind, int value, int value2,
                           std::string_view text) {
    // Without the notes, only the time signatures, which measure the bars.
    if (!collect_ || (!notes_ && kind != ScoreChange::Kind::time_signature)) return;
    const VoiceState& v = *run.current_voice;
    // Steps back from the cursor to the nearest '[', so the change is placed where its bracket
    // opens.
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

void MusicRecorder::bar_ends(const Interpretation& run) {
    if (!collect_) return;
    const VoiceState& v = *run.current_voice;
    const int voice = v.voice_index & 15;
    const uint64_t now = base_ + v.time;
    const Place p = place_of(run.current_voice, {});
    ScoreBar b;
    b.voice = static_cast<uint8_t>(voice);
    b.number = v.voice_bar;
    b.start = bar_start_[voice];
    b.length = static_cast<uint32_t>(now - b.start);
    // Read while the voice still carries the state of the bar being ended; a bar_check of 0 means
    // this bar line is not compared.
    b.unchecked = v.bar_check == 0;
    b.line = p.line;
    b.column = p.column.value_or(0);
    add_bar(b);
    bar_start_[voice] = now;
}

// Ends must be fixed before base_ grows: a voice that stopped at 1920 would otherwise seem to end
// at 5760 after a rebase by 3840. The first value kept for a voice stands.
void MusicRecorder::rebase(const Interpretation& run, uint64_t time) {
    // A voice that has ended keeps its time as it was: it moves no more.
    for (int i = 0; i < 16; ++i)
        if (run.voices[i].flags == 0 && !ended_[i]) ended_[i] = base_ + run.voices[i].time;
    base_ += time;
}

namespace {

// The grid: the first voice's bars with music, its last bar without a bar
// line taken as a full one, then full bars up to the end of the music.
std::vector<ScoreBar> bar_grid(std::vector<ScoreBar> grid, uint64_t end) {
    if (grid.empty()) return grid;
    ScoreBar& last = grid.back();
    // A last bar at 3840 with length 480 and nominal 1920 grows to 1920 if the music ends at 7680,
    // but only to 960 if it ends at 4800.
    if (!last.closed && last.length < last.nominal && end > last.end())
        last.length = static_cast<uint32_t>(std::min<uint64_t>(last.nominal, end - last.start));
    ScoreBar next = grid.back();
    // A nominal of 0 would never advance and so ends the loop. Added bars are full ones, so the
    // last may reach past `end`.
    while (next.end() < end && next.nominal > 0) {
        next.start = next.end();
        next.length = next.nominal;
        ++next.number;
        next.closed = false;
        next.unchecked = true;
        next.line = next.column = 0;
        grid.push_back(next);
    }
    return grid;
}

}  // namespace

void MusicRecorder::end_bars(const Interpretation& run, uint64_t end) {
    // A voice's last bar when no bar line ends it.
    for (int i = 0; i < 16; ++i) {
        const uint64_t voice_end = ended_[i].value_or(base_ + run.voices[i].time);
        // Nothing follows the voice's last bar line, or it never played, so no bar is left to
        // close.
        if (voice_end <= bar_start_[i]) continue;
        ScoreBar b;
        b.voice = static_cast<uint8_t>(i);
        b.number = run.voices[i].voice_bar;
        b.start = bar_start_[i];
        b.length = static_cast<uint32_t>(voice_end - bar_start_[i]);
        b.closed = false;
        add_bar(b);
    }
    // The opening signature applies from time 0; the rest follow in time order because run_ends
    // has sorted the changes.
    std::vector<BarSignature> signatures{{0, music.beats, music.beat_unit}};
    for (const ScoreChange& c : music.changes)
        if (c.kind == ScoreChange::Kind::time_signature) signatures.push_back({c.time, c.value, c.value2});
    if (records_) {
        records_->set_signatures(std::move(signatures));
        for (int voice = 0; voice < 16; ++voice) {
            if (records_->empty(voice)) continue;
            music.grid = bar_grid(records_->voice_bars(voice), end);
            break;
        }
        return;
    }
    for (std::deque<ScoreBar>& bars : bars_) {
        // Each bar leaves its deque as it is copied, so the two containers do not both hold the
        // whole set.
        for (; !bars.empty(); bars.pop_front()) music.bars.push_back(bars.front());
        std::deque<ScoreBar>().swap(bars);
    }
    // Needed before bar_grid, which reads each bar's nominal length; bar_ends does not set it.
    for (ScoreBar& b : music.bars) give_signature(b, signatures);
    // The first voice's bars at once, not grown step by step to twice their size.
    const auto others = std::find_if(music.bars.begin(), music.bars.end(),
                                     [&](const ScoreBar& b) { return b.voice != music.bars.front().voice; });
    // The bars were joined voice by voice, so those before `others` are the first voice's. With no
    // bars the search never calls front(), and the grid stays empty.
    music.grid = bar_grid(std::vector<ScoreBar>(music.bars.begin(), others), end);
}

void MusicRecorder::add_bar(const ScoreBar& b) {
    if (records_)
        records_->add(b);
    else
        bars_[b.voice].push_back(b);
}

// In the order of their start, then voice: each voice's notes come in that
// order already, so merging them costs a look at each voice's next per note
// where sorting them all took many.
void MusicRecorder::merge_notes() {
    std::size_t total = 0;
    for (std::vector<ScoreNote>& v : voice_notes_) {
        const auto by_start = [](const ScoreNote& a, const ScoreNote& b) { return a.start < b.start; };
        if (!std::is_sorted(v.begin(), v.end(), by_start)) std::stable_sort(v.begin(), v.end(), by_start);
        total += v.size();
    }
    music.notes.clear();
    music.notes.reserve(total);
    // Each voice's next start, the largest value once it has none left.
    std::array<std::size_t, 16> next{};
    std::array<uint64_t, 16> head{};
    const auto head_of = [&](int voice) {
        // UINT64_MAX keeps a finished voice from being chosen ahead of one with notes left.
        return next[voice] < voice_notes_[voice].size() ? voice_notes_[voice][next[voice]].start : UINT64_MAX;
    };
    for (int voice = 0; voice < 16; ++voice) head[voice] = head_of(voice);
    for (std::size_t k = 0; k < total; ++k) {
        // The strict comparison gives ties to the lower voice: heads 480, 0, 0 yield voice 1, then
        // 2, then 0.
        int best = 0;
        for (int voice = 1; voice < 16; ++voice)
            if (head[voice] < head[best]) best = voice;
        music.notes.push_back(voice_notes_[best][next[best]++]);
        head[best] = head_of(best);
    }
    // Swapping with an empty vector releases the storage, which clear() would keep.
    for (std::vector<ScoreNote>& v : voice_notes_) std::vector<ScoreNote>().swap(v);
}

void MusicRecorder::run_ends(const Interpretation& run) {
    if (!collect_) return;
    uint64_t end = 0;
    // The music ends with its latest voice; a voice that stopped before a tempo change counts with
    // its stored end.
    for (int i = 0; i < 16; ++i) end = std::max(end, ended_[i].value_or(base_ + run.voices[i].time));
    for (int voice = 0; voice < 16; ++voice) {
        if (!sounding_[voice]) continue;
        ScoreNote& n = voice_notes_[voice][*sounding_[voice]];
        // A note never switched off lasts to the end of the whole music, not just of its own
        // voice.
        n.length = static_cast<uint32_t>(end > n.start ? end - n.start : 0);
        sounding_[voice].reset();
    }
    music.end = end;
    // Only after the loop above, whose indices in sounding_ point into voice_notes_, which merging
    // may reorder and then empties.
    merge_notes();
    std::stable_sort(music.changes.begin(), music.changes.end(),
                     [](const ScoreChange& a, const ScoreChange& b) { return a.time < b.time; });
    end_bars(run, end);
}

}  // namespace melodine
