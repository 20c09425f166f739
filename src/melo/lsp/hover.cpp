/*
 * Answers a hover by trying the control switches at the cursor first and the token there second.
 * Dot commands and switches are explained from the word tables, bar lines and voice headers go to
 * the bar hovers, and a note is looked up in the compiled music by its place in the source. An
 * accidental or octave mark leads to the note it precedes. hover_reads_notes repeats the same
 * order of choices without building any text, so the two have to change together.
 */
#include "melo/lsp/hover.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "instrument/instrument_text.h"
#include "compiler/score_time.h"
#include "melo/lsp/features/bar_hover.h"
#include "melo/lsp/score_words.h"

namespace melo::lsp {

namespace {

using melodine::ScoreChange;
using melodine::ScoreMusic;
using melodine::ScoreNote;

// A number of beats, as few decimals as it needs (at most three).
std::string beats_text(double beats) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.3f", beats);
    // The three decimals always include a point, which stops the loop at the latest: 10.000
    // becomes "10." and then "10", never "1". In the same way 1.500 becomes 1.5.
    std::string text = buffer;
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
    // The singular goes by the printed text, so a value that rounds to 1 also reads "1 beat".
    return text + (text == "1" ? " beat" : " beats");
}

// The voice's instrument when the note begins: the last INS met before it.
const ScoreChange* instrument_of(const ScoreMusic& music, const ScoreNote& note) {
    const ScoreChange* found = nullptr;
    for (const ScoreChange& c : music.changes) {
        if (c.kind != ScoreChange::Kind::instrument || c.voice != note.voice) continue;
        // Stopping here relies on the changes being in order of time.
        if (c.time > note.start) break;
        // At the same time the place in the source decides: a switch written after the note does
        // not apply to it.
        if (c.time == note.start && (c.line > note.line || (c.line == note.line && c.column > note.column)))
            continue;
        found = &c;
    }
    return found;
}

std::string note_text(const ScoreMusic& music, const ScoreNote& note) {
    // The bar a musician counts, from the bars as written; and the
    // note's own voice's bar when its bars are counted otherwise.
    const std::optional<melodine::BarBeat> place = melodine::bar_beat(music, note.start);
    // Units in one beat of the time signature at the note. Where bar_beat finds no place, the note
    // is shown at bar 1, beat 1, with quarter-note beats.
    const uint32_t beat_units =
        melodine::kUnitsPerWhole / static_cast<uint32_t>(place ? place->beat_unit : 4);
    const int bar = place ? place->bar : 1;
    const double beat = place ? place->beat : 1.0;
    std::string own;
    // The bar is taken to be at least one unit long, so an empty bar can still hold a note at its
    // start.
    for (const melodine::ScoreBar& b : music.bars)
        if (b.voice == note.voice && b.start <= note.start && note.start < std::max(b.end(), b.start + 1)) {
            // The voice's own bar number is added only where it differs from the one shown.
            if (b.number != bar)
                own = " (bar " + std::to_string(b.number) + " of M" + std::to_string(note.voice + 1) + ")";
            break;
        }
    const ScoreChange* instrument = instrument_of(music, note);
    std::string text = "**" + pitch_name(note.pitch) + "** (MIDI " + std::to_string(note.pitch) + ")\n\n";
    text += "- length: " + beats_text(static_cast<double>(note.length) / beat_units) + " (" +
            std::to_string(note.length) + " units)\n";
    // Borrows the trimming of beats_text and cuts off its unit word: 2.5 gives "2.5 beats", of
    // which "2.5" is kept.
    text += "- bar " + std::to_string(bar) + ", beat " +
            beats_text(beat).substr(0, beats_text(beat).find(' ')) + own + "\n";
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", melodine::ScoreClock(music).seconds(note.start));
    text += std::string("- sounds at ") + seconds + " s\n";
    text +=
        "- voice M" + std::to_string(note.voice + 1) + ", channel " + std::to_string(note.channel + 1) + "\n";
    text += "- instrument: " + (instrument != nullptr ? instrument->text : std::string("none")) + "\n";
    text += "- velocity: " + std::to_string(note.velocity);
    return text;
}

// The token must be an element of outline.tokens, because the walk steps on from its address. The
// pointer returned is into the same vector, so it lasts no longer than that does. Any run of
// accidentals and octave marks is skipped; if something other than a note follows, the answer is
// null.
const Token* note_token_near(const ScoreOutline& outline, const Token& token) {
    if (token.kind == TokenKind::note) return &token;
    if (token.kind != TokenKind::accidental && token.kind != TokenKind::octave) return nullptr;
    // An accidental or octave mark belongs to the note after it.
    const Token* t = &token;
    const Token* end = outline.tokens.data() + outline.tokens.size();
    while (++t < end && (t->kind == TokenKind::accidental || t->kind == TokenKind::octave)) {}
    return t < end && t->kind == TokenKind::note ? t : nullptr;
}

// The instrument's fields in their text form, when the compile read its file.
std::string instrument_fields_text(const Document& document, const std::string& value) {
    const Analysis* analysis = document.analysis();
    // Without an analysis nothing is added, and the switch's own explanation still shows.
    if (analysis == nullptr) return {};
    const ReadInstrument* read = instrument_named(analysis->instruments, value);
    if (read == nullptr) return "\n\nThe file was not found.";
    instrument::InstrumentFile file;
    std::string error;
    // Works from the bytes kept with the analysis. When they can't be read as an instrument, the
    // reader's error takes the place of the fields.
    if (!instrument::read_instrument_file(read->bytes, file, error))
        return "\n\n`" + read->formed + "` " + error + ".";
    return "\n\n`" + read->formed + "`\n\n```\n" + instrument::instrument_text(file) + "```";
}

Json switch_hover(const Document& document, const SwitchGroup& group, std::size_t offset) {
    for (const SwitchItem& item : group.items) {
        // Both ends count, so where two items touch, the first one in the group answers.
        if (offset < item.start || offset > item.end) continue;
        const Range range = document.range_of(item.start, item.end);
        if (!item.has_value) {
            // A lone letter from A to G is complete without a value and picks an octave: C gives
            // 'C' - 'A' = 2. Any other item without a value is reported as an error.
            if (item.name.size() == 1 && item.name[0] >= 'A' && item.name[0] <= 'G')
                return hover_markdown("`[" + item.name + "]`: octave " + std::to_string(item.name[0] - 'A') +
                                          " for this voice's notes from here on (A to G: octaves 0 to 6)",
                                      range);
            return hover_markdown("`" + item.name + "` has no value: error 6107", range);
        }
        const Word* word = find_switch(item.name);
        if (word == nullptr)
            return hover_markdown("`" + item.name + "`: not a control switch (error 6116)", range);
        // The general meaning forms the body, and what this particular value means goes above it
        // in bold when there is an explanation for it.
        std::string text = std::string(word->meaning);
        if (const std::string value = explain_switch_value(item.name, item.value); !value.empty())
            text.insert(0, "**" + value + "**\n\n");
        if (item.name == "INS") text += instrument_fields_text(document, item.value);
        return hover_markdown(text, range);
    }
    return nullptr;
}

// The range covers the whole line, so the command and its parameter share one hover.
Json dot_hover(const Document& document, const OutlineLine& line) {
    const Range range = document.range_of(line.start, line.end);
    const Word* word = find_dot_command(line.name);
    if (word == nullptr)
        return hover_markdown("`." + line.name + "`: not a dot command (warning 6101)", range);
    std::string text = std::string(word->meaning);
    if (const std::string value = explain_dot_parameter(line.name, line.parameter); !value.empty())
        text.insert(0, "**" + value + "**\n\n");
    return hover_markdown(text, range);
}

}  // namespace

Json hover_markdown(const std::string& text, const Range& range) {
    return {{"contents", {{"kind", "markdown"}, {"value", text}}}, {"range", to_json(range)}};
}

// Spells the black keys as sharps and puts middle C at C4: 60 % 12 is 0, a C, and 60 / 12 - 1 is
// 4. So 70 is A#4.
std::string pitch_name(int midi) {
    static constexpr std::array kNames = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    return std::string(kNames[static_cast<std::size_t>(midi % 12)]) + std::to_string(midi / 12 - 1);
}

// Tells whether the hover at this position is one drawn from the compiled music: a note, a mark
// before a note, a bar line or a voice header. Switches answer false even though they are found
// inside a voice's line.
bool hover_reads_notes(const Document& document, Position position) {
    const std::size_t offset = document.lines().offset_of(position);
    const ScoreOutline& outline = document.outline_near(position.line);
    // A switch's hover, as hover() finds it first.
    if (const SwitchGroup* group = outline.group_at(offset))
        for (const SwitchItem& item : group->items)
            if (offset >= item.start && offset <= item.end) return false;
    const Token* token = outline.token_at(offset);
    if (token == nullptr) return false;
    if (token->kind == TokenKind::voice_header || token->kind == TokenKind::bar_line) return true;
    return note_token_near(outline, *token) != nullptr;
}

Json hover(const Document& document, Position position) {
    const std::size_t offset = document.lines().offset_of(position);
    const ScoreOutline& outline = document.outline_near(position.line);
    if (const SwitchGroup* group = outline.group_at(offset)) {
        Json found = switch_hover(document, *group, offset);
        // A cursor inside the group but on none of its items falls through to the token.
        if (!found.is_null()) return found;
    }
    const Token* token = outline.token_at(offset);
    if (token == nullptr) return nullptr;
    if (token->kind == TokenKind::dot_command || token->kind == TokenKind::dot_parameter) {
        // The outline can hold more than the line asked about, so the line is picked by both
        // number and kind.
        for (const OutlineLine& line : outline.lines)
            if (line.line == position.line && line.kind == LineKind::dot_command)
                return dot_hover(document, line);
        return nullptr;
    }
    if (token->kind == TokenKind::voice_header) {
        for (const OutlineLine& line : outline.lines)
            if (line.line == position.line && line.kind == LineKind::voice)
                return voice_header_hover(document, line);
        return nullptr;
    }
    if (token->kind == TokenKind::bar_line) return bar_line_hover(document, *token);
    // A rest is answered from the token alone, without looking at the music.
    if (token->kind == TokenKind::rest)
        return hover_markdown("rest", document.range_of(token->start, token->end));
    const Token* note = note_token_near(outline, *token);
    if (note == nullptr) return nullptr;
    // The range is the note's own, even when the cursor is on an accidental or octave mark before
    // it.
    const Range range = document.range_of(note->start, note->end);
    const Analysis* analysis = document.analysis();
    const auto place = analysis->result.places->compiler_place(note->start);
    const ScoreNote* found = place ? analysis->note_at(place->line, place->column) : nullptr;
    // The text can show a note for which the compiled music has no entry; the hover then says so
    // instead of giving a pitch.
    if (found == nullptr) return hover_markdown("a note that does not sound (see the diagnostics)", range);
    return hover_markdown(note_text(analysis->result.music, *found), range);
}

}  // namespace melo::lsp
