#include "melo/lsp/analysis.h"

#include <algorithm>
#include <cstdint>

namespace melo::lsp {

namespace {

uint64_t place_key(uint32_t line, uint32_t column) { return (uint64_t{line} << 32) | column; }

}  // namespace

const melodine::ScoreNote* Analysis::note_at(uint32_t line, uint32_t column) const {
    const auto& notes = result.music.notes;
    if (notes_by_place.size() != notes.size()) {
        notes_by_place.reserve(notes.size());
        for (std::size_t i = 0; i < notes.size(); ++i)
            notes_by_place.emplace_back(place_key(notes[i].line, notes[i].column), i);
        // Of notes at one place the first, as the pairs sort.
        std::sort(notes_by_place.begin(), notes_by_place.end());
    }
    const uint64_t key = place_key(line, column);
    const auto found =
        std::lower_bound(notes_by_place.begin(), notes_by_place.end(), std::pair{key, std::size_t{0}});
    return found == notes_by_place.end() || found->first != key ? nullptr : &notes[found->second];
}

std::size_t Analysis::bar_end_offset(const melodine::ScoreBar& bar) const {
    return bar.closed ? result.places->compiler_offset(bar.line, bar.column) : SIZE_MAX;
}

namespace {

Analysis analyse(const std::string& text, const AnalysisSettings& settings,
                 const std::shared_ptr<const std::string>& owner, Music music) {
    melodine::CompileInput input;
    input.score = text;
    input.score_owner = owner;
    input.name = settings.score_name;
    input.options.message_level = 0;
    input.options.sound = settings.sound;
    // An empty instrument directory leaves a bare name relative, so the
    // source looks for it beside the document and then in the working
    // folder.
    input.options.current_directory = "";
    // Nothing here plays or writes the module: its copy is not kept.
    input.options.collect_module = false;
    // The music of every note would take many times the text of a large
    // score: that is compiled for its diagnostics alone.
    Analysis analysis;
    analysis.text = owner;
    if (text.size() > kMaxFullAnalysisBytes) {
        input.options.collect_music = input.options.collect_hints = false;
    } else if (music == Music::without_notes) {
        // The diagnostics and hints are the same without them.
        input.options.collect_notes = false;
        analysis.notes_pending = true;
    }
    input.instruments = [&analysis, &settings,
                         source = instrument_source(settings.places)](const std::string& formed) {
        auto bytes = source(formed);
        if (bytes) {
            analysis.instruments.push_back({formed, *bytes});
            if (auto file = instrument_file(settings.places, formed))
                analysis.instrument_files.emplace_back(formed, std::move(*file));
        }
        return bytes;
    };

    analysis.result = melodine::compile(input);
    return analysis;
}

}  // namespace

Analysis analyse(const std::shared_ptr<const std::string>& text, const AnalysisSettings& settings,
                 Music music) {
    return analyse(*text, settings, text, music);
}

Analysis analyse(const std::string& text, const AnalysisSettings& settings) {
    return analyse(text, settings, nullptr, Music::whole);
}

}  // namespace melo::lsp
