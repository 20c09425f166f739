// The compiler for the page: a score in, the diagnostics and the music as
// JSON in the out buffer, the module's bytes and the notes kept beside it.
#include <emscripten/emscripten.h>

#include <cctype>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "compiler/compile.h"
#include "compiler/score_time.h"
#include "format/ork_format.h"
#include "instrument_table.h"
#include "json_text.h"
#include "modules/module_listing.h"
#include "last_compile.h"
#include "out_buffer.h"

namespace {

std::vector<uint8_t>& last_module() {
    static std::vector<uint8_t> bytes;
    return bytes;
}

constexpr std::size_t kNoteFields = 8;

// The last compile's notes, kNoteFields numbers each, for the page to copy
// in one piece: a long piece has a million notes.
std::vector<double>& last_notes() {
    static std::vector<double> numbers;
    return numbers;
}

// The score the page writes for the next compile, which takes it over: the
// compile's places share it, so a large score is held once.
std::shared_ptr<std::string>& next_score() {
    static std::shared_ptr<std::string> text;
    return text;
}

template <typename T>
std::string optional_number(const std::optional<T>& v) {
    return v ? std::to_string(*v) : "null";
}

// A score's text as a JSON string: UTF-8 as it is, any other bytes read
// as Latin-1, as the page decodes the score.
std::string text_json(const std::string& text) {
    return melodine::valid_utf8(text) ? web::utf8_json_string(text) : fm::json_string(text);
}

// Where a voice's music begins: its first stored character.
melodine::FilePlace first_place(const melodine::ScorePlaces& places, int voice) {
    for (uint32_t n = 1; n <= places.line_count(); ++n) {
        if (places.voice(n) != voice) continue;
        const melodine::NormalisedText text = places.normalised(n);
        if (!text.offsets.empty())
            return places.place_of_offset(places.line(n)->start + text.offsets.front());
    }
    return {};
}

// A place as the editor counts it: [file line, column in characters].
std::string place_json(const melodine::FilePlace& p) {
    return "[" + std::to_string(p.line) + "," + std::to_string(p.column) + "]";
}

// The line as the page shows it: the compiler's, with the file's line and
// the bar counted within its voice.
std::string shown_text(const melodine::Diagnostic& d) {
    const std::size_t at = d.text.rfind(d.message);
    if (at == std::string::npos) return d.text;
    std::string head = d.text.substr(0, at);
    const std::string line = "(" + std::to_string(d.line) + ")";
    if (const std::size_t l = head.find(line); l != std::string::npos && d.place.line != 0)
        head.replace(l, line.size(), "(" + std::to_string(d.place.line) + ")");
    return head + melodine::message_in_voice(d) + d.text.substr(at + d.message.size());
}

// `line` and `column` are the file's (characters); the compiler's own
// line, column, bar within the line and printed text stay beside them.
std::string diagnostic_json(const melodine::Diagnostic& d) {
    std::string j = "{\"number\":" + std::to_string(d.number);
    j += ",\"severity\":\"";
    j += d.severity == melodine::Severity::error ? "error" : "warning";
    j += "\",\"line\":" + std::to_string(d.place.line);
    j += ",\"column\":" + (d.place.column == 0 ? std::string("null") : std::to_string(d.place.column));
    j += ",\"voice\":" + optional_number(d.voice);
    j += ",\"bar\":" + optional_number(d.voice_bar);
    j += ",\"compilerLine\":" + std::to_string(d.line);
    j += ",\"compilerColumn\":" + optional_number(d.column);
    j += ",\"compilerBar\":" + optional_number(d.bar);
    j += ",\"shown\":" + text_json(shown_text(d));
    j += ",\"voiceMessage\":" + text_json(melodine::message_in_voice(d));
    j += ",\"text\":" + text_json(d.text);
    j += ",\"message\":" + text_json(d.message) + "}";
    return j;
}

std::string hint_json(const melodine::Hint& h) {
    std::string j = "{\"kind\":\"" + std::string(melodine::hint_name(h.kind)) + "\"";
    j += ",\"line\":" + std::to_string(h.place.line);
    j += ",\"column\":" + (h.place.column == 0 ? std::string("null") : std::to_string(h.place.column));
    j += ",\"voice\":" + optional_number(h.voice);
    j += ",\"bar\":" + optional_number(h.bar);
    j += ",\"text\":" + text_json(h.text);
    j += ",\"fix\":" + (h.fix_title.empty() ? std::string("null") : text_json(h.fix_title));
    j += ",\"edits\":[";
    for (std::size_t i = 0; i < h.fix.size(); ++i) {
        const melodine::TextEdit& e = h.fix[i];
        if (i > 0) j += ",";
        j += "{\"from\":" + place_json(e.from) + ",\"to\":" + place_json(e.to) +
             ",\"text\":" + text_json(e.text) + "}";
    }
    return j + "]}";
}

// Each note as [voice, channel, line, column, start, length, pitch,
// velocity] (the page's NOTE_FIELDS), its place the file's (characters).
std::vector<double> packed_notes(const melodine::ScorePlaces& places,
                                 const std::vector<melodine::ScoreNote>& notes) {
    std::vector<double> packed;
    packed.reserve(notes.size() * kNoteFields);
    for (const melodine::ScoreNote& n : notes) {
        const melodine::FilePlace p = places.file_place(n.line, n.column);
        for (const uint64_t v : {uint64_t{n.voice}, uint64_t{n.channel}, uint64_t{p.line}, uint64_t{p.column},
                                 n.start, uint64_t{n.length}, uint64_t{n.pitch}, uint64_t{n.velocity}})
            packed.push_back(static_cast<double>(v));
    }
    return packed;
}

// The clock's table, for turning score units into module ticks as the
// core does: [start units, tick there, tempo]; within a row, ticks are
// (units - start) x tick rate / (tempo x 8), rounded down.
std::string clock_json(const melodine::ScoreMusic& m) {
    const melodine::ScoreClock clock(m);
    std::string j = "[[0,0," + std::to_string(m.tempo) + "]";
    for (const melodine::ScoreChange& c : m.changes)
        if (c.kind == melodine::ScoreChange::Kind::tempo)
            j += ",[" + std::to_string(c.time) + "," + std::to_string(clock.tick(c.time)) + "," +
                 std::to_string(c.value) + "]";
    return j + "]";
}

// Every voice's bars: [voice, number, start, length, start place, the
// closing '|' (or the voice's end) place], places as [line, column].
std::string bars_json(const melodine::ScorePlaces& places, const melodine::ScoreMusic& m) {
    std::string j = "[";
    melodine::FilePlace begins;
    for (std::size_t i = 0; i < m.bars.size(); ++i) {
        const melodine::ScoreBar& b = m.bars[i];
        if (i == 0 || m.bars[i - 1].voice != b.voice) begins = first_place(places, b.voice);
        const melodine::FilePlace ends =
            b.closed ? places.file_place(b.line, b.column) : places.place_of_offset(places.text().size());
        if (i > 0) j += ",";
        j += "[" + std::to_string(b.voice) + "," + std::to_string(b.number) + "," + std::to_string(b.start) +
             "," + std::to_string(b.length) + "," + place_json(begins) + "," + place_json(ends) + "]";
        begins = places.place_of_offset(ends.offset + 1);
    }
    return j + "]";
}

// The grid, the bars a musician counts: [number, start, length, nominal,
// beats, beat unit, tick, seconds].
std::string grid_json(const melodine::ScoreMusic& m) {
    const melodine::ScoreClock clock(m);
    std::string j = "[";
    for (std::size_t i = 0; i < m.grid.size(); ++i) {
        const melodine::ScoreBar& b = m.grid[i];
        if (i > 0) j += ",";
        j += "[" + std::to_string(b.number) + "," + std::to_string(b.start) + "," + std::to_string(b.length) +
             "," + std::to_string(b.nominal) + "," + std::to_string(b.beats) + "," +
             std::to_string(b.beat_unit) + "," + std::to_string(clock.tick(b.start)) + "," +
             std::to_string(clock.seconds(b.start)) + "]";
    }
    return j + "]";
}

// The instruments' names in bank order, as the program changes number them.
std::string instruments_json(const melodine::ScoreMusic& m) {
    std::vector<std::string> names;
    for (const melodine::ScoreChange& c : m.changes) {
        if (c.kind != melodine::ScoreChange::Kind::instrument || c.value < 1) continue;
        if (names.size() < static_cast<std::size_t>(c.value)) names.resize(static_cast<std::size_t>(c.value));
        std::string name = c.text.substr(c.text.find_last_of("\\/:") + 1);
        name = name.substr(0, name.rfind('.'));
        for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        names[static_cast<std::size_t>(c.value - 1)] = name;
    }
    std::string j = "[";
    for (std::size_t i = 0; i < names.size(); ++i) j += (i > 0 ? "," : "") + fm::json_string(names[i]);
    return j + "]";
}

template <typename T, typename F>
std::string list_json(const std::vector<T>& items, F item_json) {
    std::string j = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) j += ",";
        j += item_json(items[i]);
    }
    return j + "]";
}

}  // namespace

extern "C" {

// Room for a score of `size` bytes, for the page to fill and pass to
// mw_compile; any room made before and not compiled is let go.
EMSCRIPTEN_KEEPALIVE char* mw_score_buffer(std::size_t size) {
    next_score() = std::make_shared<std::string>(size, '\0');
    return next_score()->data();
}

// `score` is mw_score_buffer's room (taken over) or any bytes of the caller's (copied).
EMSCRIPTEN_KEEPALIVE int mw_compile(const char* score, std::size_t score_size, const char* name,
                                    std::size_t name_size) {
    melodine::CompileInput input;
    input.score = std::string_view(score, score_size);
    if (next_score() && next_score()->data() == score && next_score()->size() == score_size)
        input.score_owner = std::move(next_score());
    next_score().reset();
    // The last compile's keeping goes before this one needs the room.
    std::vector<double>().swap(last_notes());
    std::vector<uint8_t>().swap(last_module());
    web::keep_music({});
    input.name = std::string(name, name_size);
    input.instruments = web::find_instrument;
    melodine::CompileResult result = melodine::compile(input);

    std::string j = "{\"exitStatus\":" + std::to_string(result.exit_status);
    j += ",\"hasModule\":";
    j += result.module ? "true" : "false";
    if (result.module) last_module() = std::move(*result.module);
    j += ",\"diagnostics\":" + list_json(result.diagnostics, diagnostic_json);
    j += ",\"hints\":" + list_json(result.hints, hint_json);
    const melodine::ScorePlaces& places = *result.places;
    last_notes() = packed_notes(places, result.music.notes);
    j += ",\"bars\":" + bars_json(places, result.music);
    j += ",\"grid\":" + grid_json(result.music);
    j += ",\"tickRate\":" + std::to_string(result.music.tick_rate);
    j += ",\"instruments\":" + instruments_json(result.music);
    j += ",\"clock\":" + clock_json(result.music);
    const melodine::ScoreClock clock(result.music);
    // A tick lasts divisor / timer Hz seconds, as the player sets the timer.
    j += ",\"timerDivisor\":" + std::to_string(clock.timer_divisor() == 0 ? 65536 : clock.timer_divisor());
    j += ",\"timerHz\":" + std::to_string(ork::kTimerHz);
    j += ",\"end\":" + std::to_string(result.music.end) + "}";
    web::keep_music(std::move(result.music));
    web::set_out(j);
    return 0;
}

EMSCRIPTEN_KEEPALIVE const uint8_t* mw_compiled_module_data() { return last_module().data(); }
EMSCRIPTEN_KEEPALIVE std::size_t mw_compiled_module_size() { return last_module().size(); }
// The notes as numbers, kNoteFields a note, and how many notes.
EMSCRIPTEN_KEEPALIVE const double* mw_compiled_notes_data() { return last_notes().data(); }
EMSCRIPTEN_KEEPALIVE std::size_t mw_compiled_notes_count() { return last_notes().size() / kNoteFields; }

}  // extern "C"
