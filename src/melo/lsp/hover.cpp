#include "melo/lsp/hover.h"

#include <array>
#include <cstdio>

#include "instrument/instrument_text.h"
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
    std::string text = buffer;
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
    return text + (text == "1" ? " beat" : " beats");
}

struct BarAndBeat {
    uint64_t bar = 1;
    double beat = 1;
    uint32_t beat_units = melodine::kUnitsPerQuarter;
};

// Bars counted from the start of the piece in the time signature in
// force; a bar cut short by a change of signature still counts as one.
BarAndBeat bar_and_beat(const ScoreMusic& music, uint64_t time) {
    uint64_t segment_start = 0, bars_before = 0;
    int beats = music.beats > 0 ? music.beats : 4, unit = music.beat_unit > 0 ? music.beat_unit : 4;
    for (const ScoreChange& c : music.changes) {
        if (c.kind != ScoreChange::Kind::time_signature || c.time > time) continue;
        if (c.value <= 0 || c.value2 <= 0) continue;
        const uint64_t bar_length =
            uint64_t{melodine::kUnitsPerWhole} / static_cast<uint64_t>(unit) * static_cast<uint64_t>(beats);
        const uint64_t span = c.time - segment_start;
        bars_before += span / bar_length + (span % bar_length != 0 ? 1 : 0);
        segment_start = c.time;
        beats = c.value;
        unit = c.value2;
    }
    BarAndBeat result;
    result.beat_units = melodine::kUnitsPerWhole / static_cast<uint32_t>(unit);
    const uint64_t bar_length = uint64_t{result.beat_units} * static_cast<uint64_t>(beats);
    const uint64_t into = time - segment_start;
    result.bar = bars_before + into / bar_length + 1;
    result.beat = 1.0 + static_cast<double>(into % bar_length) / result.beat_units;
    return result;
}

// The voice's instrument when the note begins: the last INS met before it.
const ScoreChange* instrument_of(const ScoreMusic& music, const ScoreNote& note) {
    const ScoreChange* found = nullptr;
    for (const ScoreChange& c : music.changes) {
        if (c.kind != ScoreChange::Kind::instrument || c.voice != note.voice) continue;
        if (c.time > note.start) break;
        if (c.time == note.start && (c.line > note.line || (c.line == note.line && c.column > note.column)))
            continue;
        found = &c;
    }
    return found;
}

std::string note_text(const ScoreMusic& music, const ScoreNote& note) {
    const BarAndBeat place = bar_and_beat(music, note.start);
    const ScoreChange* instrument = instrument_of(music, note);
    std::string text = "**" + pitch_name(note.pitch) + "** (MIDI " + std::to_string(note.pitch) + ")\n\n";
    text += "- length: " + beats_text(static_cast<double>(note.length) / place.beat_units) + " (" +
            std::to_string(note.length) + " units)\n";
    text += "- bar " + std::to_string(place.bar) + ", beat " +
            beats_text(place.beat).substr(0, beats_text(place.beat).find(' ')) + "\n";
    text +=
        "- voice M" + std::to_string(note.voice + 1) + ", channel " + std::to_string(note.channel + 1) + "\n";
    text += "- instrument: " + (instrument != nullptr ? instrument->text : std::string("none")) + "\n";
    text += "- velocity: " + std::to_string(note.velocity);
    return text;
}

const Token* note_token_near(const ScoreOutline& outline, const Token& token) {
    if (token.kind == TokenKind::note) return &token;
    if (token.kind != TokenKind::accidental && token.kind != TokenKind::octave) return nullptr;
    // An accidental or octave mark belongs to the note after it.
    const Token* t = &token;
    const Token* end = outline.tokens.data() + outline.tokens.size();
    while (++t < end && (t->kind == TokenKind::accidental || t->kind == TokenKind::octave)) {}
    return t < end && t->kind == TokenKind::note ? t : nullptr;
}

Json markdown(const std::string& text, const Range& range) {
    return {{"contents", {{"kind", "markdown"}, {"value", text}}}, {"range", to_json(range)}};
}

// The instrument's fields in their text form, when the compile read its file.
std::string instrument_fields_text(const Document& document, const std::string& value) {
    const Analysis* analysis = document.analysis();
    if (analysis == nullptr) return {};
    const ReadInstrument* read = instrument_named(analysis->instruments, value);
    if (read == nullptr) return "\n\nThe file was not found.";
    instrument::InstrumentFile file;
    std::string error;
    if (!instrument::read_instrument_file(read->bytes, file, error))
        return "\n\n`" + read->formed + "` " + error + ".";
    return "\n\n`" + read->formed + "`\n\n```\n" + instrument::instrument_text(file) + "```";
}

Json switch_hover(const Document& document, const SwitchGroup& group, std::size_t offset) {
    for (const SwitchItem& item : group.items) {
        if (offset < item.start || offset > item.end) continue;
        const Range range = document.range_of(item.start, item.end);
        if (!item.has_value) {
            if (item.name.size() == 1 && item.name[0] >= 'A' && item.name[0] <= 'G')
                return markdown("`[" + item.name + "]`: octave " + std::to_string(item.name[0] - 'A') +
                                    " for this voice's notes from here on (A to G: octaves 0 to 6)",
                                range);
            return markdown("`" + item.name + "` has no value: error 6107", range);
        }
        const Word* word = find_switch(item.name);
        if (word == nullptr) return markdown("`" + item.name + "`: not a control switch (error 6116)", range);
        std::string text = std::string(word->meaning);
        if (const std::string value = explain_switch_value(item.name, item.value); !value.empty())
            text.insert(0, "**" + value + "**\n\n");
        if (item.name == "INS") text += instrument_fields_text(document, item.value);
        return markdown(text, range);
    }
    return nullptr;
}

Json dot_hover(const Document& document, const OutlineLine& line) {
    const Range range = document.range_of(line.start, line.end);
    const Word* word = find_dot_command(line.name);
    if (word == nullptr) return markdown("`." + line.name + "`: not a dot command (warning 6101)", range);
    std::string text = std::string(word->meaning);
    if (const std::string value = explain_dot_parameter(line.name, line.parameter); !value.empty())
        text.insert(0, "**" + value + "**\n\n");
    return markdown(text, range);
}

}  // namespace

std::string pitch_name(int midi) {
    static constexpr std::array kNames = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    return std::string(kNames[static_cast<std::size_t>(midi % 12)]) + std::to_string(midi / 12 - 1);
}

Json hover(const Document& document, Position position) {
    const std::size_t offset = document.lines().offset_of(position);
    const ScoreOutline& outline = document.outline();
    if (const SwitchGroup* group = outline.group_at(offset)) {
        Json found = switch_hover(document, *group, offset);
        if (!found.is_null()) return found;
    }
    const Token* token = outline.token_at(offset);
    if (token == nullptr) return nullptr;
    if (token->kind == TokenKind::dot_command || token->kind == TokenKind::dot_parameter) {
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
    if (token->kind == TokenKind::rest) return markdown("rest", document.range_of(token->start, token->end));
    const Token* note = note_token_near(outline, *token);
    if (note == nullptr) return nullptr;
    const Range range = document.range_of(note->start, note->end);
    const Analysis* analysis = document.analysis();
    const auto place = analysis->result.places->compiler_place(note->start);
    const ScoreNote* found = place ? analysis->note_at(place->line, place->column) : nullptr;
    if (found == nullptr) return markdown("a note that does not sound (see the diagnostics)", range);
    return markdown(note_text(analysis->result.music, *found), range);
}

}  // namespace melo::lsp
