/*
 * Builds the Markdown for two hovers from the bars and notes that the analysis keeps. For a bar
 * line, the token's offset becomes the compiler's line and column, and the closed bar recorded
 * there is described; for a voice header, the voice's bars and notes are totalled and its lines
 * counted in the document. Both return null when there is no analysis. Voices count from 0 in the
 * music but from 1 in the outline and in the text shown, hence the steps of one between them.
 */
#include "melo/lsp/features/bar_hover.h"

#include <string>

#include "melo/lsp/hover.h"

namespace melo::lsp {

namespace {

// The number of pitches spelled out before the list ends in "…"; the count ahead of the list still
// covers every note held.
constexpr std::size_t kNotesNamed = 16;

std::string plural(uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Units as beats of the time signature's beat unit, with the units beside.
std::string beats(uint32_t units, int beat_unit) {
    // A beat unit of zero or less is taken as 4, which keeps the division defined. Whole beats
    // print without decimals; anything else is cut, not rounded, to five characters, so two thirds
    // of a beat, 0.666667, shows as 0.666.
    const uint32_t per_beat = melodine::kUnitsPerWhole / static_cast<uint32_t>(beat_unit > 0 ? beat_unit : 4);
    std::string text = units % per_beat == 0
                           ? std::to_string(units / per_beat)
                           : std::to_string(static_cast<double>(units) / per_beat).substr(0, 5);
    return text + (units == per_beat ? " beat" : " beats") + " (" + std::to_string(units) + " units)";
}

std::string length_text(const melodine::ScoreBar& bar) {
    const std::string signature = std::to_string(bar.beats) + "/" + std::to_string(bar.beat_unit);
    std::string text = "- " + beats(bar.length, bar.beat_unit);
    if (bar.length == bar.nominal) return text + ", a full bar of " + signature + "\n";
    text += " where " + signature + " asks for " + beats(bar.nominal, bar.beat_unit);
    if (bar.unchecked) text += " (not checked here)";
    return text + "\n";
}

std::string holds_text(const melodine::ScoreMusic& music, const melodine::ScoreBar& bar) {
    // A note belongs to the bar it starts in. The end is exclusive, so a note that starts exactly
    // there is the next bar's, and one that rings on past the end is not listed again.
    std::vector<const melodine::ScoreNote*> held;
    for (const melodine::ScoreNote& n : music.notes)
        if (n.voice == bar.voice && n.start >= bar.start && n.start < bar.end()) held.push_back(&n);
    if (held.empty()) return "- holds no note\n";
    std::string text = "- holds " + plural(held.size(), "note", "notes") + ":";
    for (std::size_t i = 0; i < held.size() && i < kNotesNamed; ++i) text += " " + pitch_name(held[i]->pitch);
    return text + (held.size() > kNotesNamed ? " …\n" : "\n");
}

}  // namespace

Json bar_line_hover(const Document& document, const Token& bar_line) {
    const Analysis* analysis = document.analysis();
    if (analysis == nullptr || !analysis->result.places) return nullptr;
    const auto place = analysis->result.places->compiler_place(bar_line.start);
    if (!place) return nullptr;
    const melodine::ScoreMusic& music = analysis->result.music;
    for (const melodine::ScoreBar& bar : music.bars) {
        // Bars are matched by the place recorded for their closing '|', so a bar that was never
        // closed has nothing to match and is passed over.
        if (!bar.closed || bar.line != place->line || bar.column != place->column) continue;
        std::string text = "**End of bar " + std::to_string(bar.number) + " of M" +
                           std::to_string(bar.voice + 1) + "**\n\n" + length_text(bar) + "- starts at unit " +
                           std::to_string(bar.start) + "\n" + holds_text(music, bar);
        // Drops the newline that holds_text leaves at the end.
        text.pop_back();
        return hover_markdown(text, document.range_of(bar_line.start, bar_line.end));
    }
    return nullptr;
}

Json voice_header_hover(const Document& document, const OutlineLine& line) {
    const Analysis* analysis = document.analysis();
    const Range range = document.range_of(line.start, line.header_end);
    const int voice = line.voice - 1;
    if (analysis == nullptr) return nullptr;
    const melodine::ScoreMusic& music = analysis->result.music;
    std::string text = "**M" + std::to_string(line.voice) + "**, voice " + std::to_string(line.voice);
    const auto channels = music.voice_channels;
    // The cast turns a negative voice into a huge index, which the size test rejects. A negative
    // channel entry adds no channel to the text, and the others are shown counting from 1.
    if (static_cast<std::size_t>(voice) < channels.size() && channels[static_cast<std::size_t>(voice)] >= 0)
        text += " on channel " + std::to_string(channels[static_cast<std::size_t>(voice)] + 1);
    text += "\n\n";
    // Here end is the furthest end of the voice's bars, not a sum of their lengths.
    uint64_t bars = 0, notes = 0, end = 0;
    for (const melodine::ScoreBar& bar : music.bars)
        if (bar.voice == voice) ++bars, end = std::max(end, bar.end());
    for (const melodine::ScoreNote& n : music.notes) notes += n.voice == voice ? 1 : 0;
    std::size_t lines = 0;
    document.visit_lines([&lines, &line](const OutlineLine& l) {
        lines += l.kind == LineKind::voice && l.voice == line.voice;
        return true;
    });
    text += "- " + plural(bars, "bar", "bars") + ", " + std::to_string(end) + " units\n";
    text += "- " + plural(notes, "note", "notes") + "\n";
    text += "- " + plural(lines, "line", "lines");
    return hover_markdown(text, range);
}

}  // namespace melo::lsp
