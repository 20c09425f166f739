// Collects what the compile API hands out besides the module: the
// diagnostics as records and the music in the score's own units.
#pragma once

#include <array>
#include <deque>
#include <optional>
#include <vector>

#include "compiler/bar_records.h"
#include "compiler/compile.h"
#include "compiler/observer.h"
#include "compiler/read/line_pos.h"
#include "compiler/read/line_store.h"
#include "compiler/score_places.h"

namespace melodine {

class MusicRecorder : public CompileObserver {
public:
    // Without `collect_bars`, the bars are kept for the hints alone, in
    // compact records (bar_records()), and music.bars stays empty.
    MusicRecorder(const ScorePlaces& places, bool collect_music, bool collect_notes = true,
                  bool collect_bars = true)
        : places_(places), collect_(collect_music), notes_(collect_notes) {
        if (!collect_bars) records_.emplace();
    }

    void diagnostic(const RaisedDiagnostic& d) override;
    void interpretation_starts(const Interpretation& run, const OrkHeader& header) override;
    void note_on(const Interpretation& run, uint64_t time, uint8_t note, uint8_t velocity) override;
    void note_off(const Interpretation& run, uint64_t time) override;
    bool wants_notes() const override { return collect_ && notes_; }
    void change(const Interpretation& run, ScoreChange::Kind kind, int value, int value2,
                std::string_view text) override;
    void rebase(const Interpretation& run, uint64_t time) override;
    void bar_ends(const Interpretation& run) override;
    void bar_timing(uint32_t expected, uint32_t actual) override { timing_ = BarTiming{expected, actual}; }

    // Ends the notes still sounding, orders everything, sets the end.
    void run_ends(const Interpretation& run) override;

    std::vector<Diagnostic> diagnostics;
    ScoreMusic music;
    // The bars as the hints read them, when music.bars is not kept; else none.
    const BarRecords* bar_records() const { return records_ ? &*records_ : nullptr; }

private:
    struct Place {
        uint32_t line = 0;
        std::optional<uint32_t> column;
    };
    // Where the character before the current voice's cursor stands, after
    // stepping back over what `skip` holds; `stop`, when given, is looked for.
    Place place_of(const VoiceState* voice, std::string_view skip, char stop = '\0');
    // A byte of a character of several bytes: the one diagnostic the
    // character gives names it whole; false for the later bytes' own.
    bool whole_character(Diagnostic& d) const;
    // Into the voice's bars, as ScoreBars or records.
    void add_bar(const ScoreBar& b);
    // Closes each voice's last bar, joins the voices' bars and lays the grid.
    void end_bars(const Interpretation& run, uint64_t end);
    // The voices' notes into music.notes, by start, then voice.
    void merge_notes();

    const ScorePlaces& places_;
    const LineStore* lines_ = nullptr;  // the score's lines, once the music is interpreted
    bool collect_;
    bool notes_;         // the notes and every change: most of the record, which a check needs none of
    uint64_t base_ = 0;  // units before the last tempo change
    std::optional<BarTiming> timing_;
    std::array<std::vector<ScoreNote>, 16> voice_notes_;  // per voice, as they come
    std::array<std::optional<size_t>, 16> sounding_{};    // per voice: its note in voice_notes_
    std::array<LinePos, 16> last_record_{};               // per voice: the record its cursor was last in
    std::array<StoredWalk, 16> columns_{};                // per voice: where its last column was found
    std::array<std::optional<uint64_t>, 16> ended_{};     // per voice: where it ended, before a tempo change
    std::array<uint64_t, 16> bar_start_{};                // per voice: where its current bar began
    // Per voice, until the run ends: a growing vector would hold up to
    // twice its bars and copy them as it grows; a deque handed on block by
    // block never holds them twice.
    std::array<std::deque<ScoreBar>, 16> bars_;
    std::optional<BarRecords> records_;
};

}  // namespace melodine
