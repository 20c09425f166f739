/*
 * Works out what to offer from the characters just before the cursor. A line that so far holds a
 * dot and letters or digits gets the dot commands. Otherwise the cursor must stand in a switch
 * group, whose current item is cut out back to the comma before it: with an '=' in it values are
 * offered, without one switch names and octave letters. Each entry carries the range it replaces,
 * so what is typed already is overwritten, not doubled.
 */
#include "melo/lsp/completion.h"

#include <array>
#include <cctype>
#include <optional>

#include "melo/lsp/score_words.h"

namespace melo::lsp {

namespace {

constexpr int kKindProperty = 10;
constexpr int kKindValue = 12;
constexpr int kKindFile = 17;
constexpr int kKindEnumMember = 20;

// The label is also the text inserted, so it must be exactly what the score is to hold.
Json item(std::string label, std::string detail, int kind, const Range& replace,
          std::string documentation = {}) {
    Json entry = {{"label", label},
                  {"kind", kind},
                  {"detail", std::move(detail)},
                  {"textEdit", {{"range", to_json(replace)}, {"newText", label}}}};
    if (!documentation.empty())
        entry["documentation"] = {{"kind", "markdown"}, {"value", std::move(documentation)}};
    return entry;
}

// Makes a typed name comparable with the upper-case ones in `values`: " ins " becomes "INS". A tab
// is not trimmed.
std::string upper_trimmed(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// The last .TMBPATH of the header, the one in force for the music.
std::optional<std::string> tmbpath_of(const Document& document) {
    std::optional<std::string> path;
    document.visit_lines([&path](const OutlineLine& line) {
        // Stopping at the first voice line ends the header, and spares reading the rest of a large
        // score.
        if (line.kind == LineKind::voice) return false;
        // A later path overwrites an earlier one; a command with no parameter leaves it standing.
        if (line.kind == LineKind::dot_command && line.name == "TMBPATH" && !line.parameter.empty())
            path = line.parameter;
        return true;
    });
    return path;
}

// The name must come trimmed and in upper case; one with no list here gets an empty array.
Json values(std::string_view name, const Range& replace, const Document& document,
            const InstrumentPlaces& places, const std::optional<std::string>& sound) {
    Json items = Json::array();
    if (name == "INS") {
        for (const std::string& instrument : instrument_names(places, tmbpath_of(document), sound))
            items.push_back(item(instrument, instrument + ".TMB", kKindFile, replace));
    } else if (name == "MODE") {
        items.push_back(item("P", "percussion mode", kKindEnumMember, replace));
        items.push_back(item("M", "melody mode", kKindEnumMember, replace));
    } else if (name == "X") {
        items.push_back(item("B", "both sides", kKindEnumMember, replace));
        items.push_back(item("L", "left side", kKindEnumMember, replace));
        items.push_back(item("R", "right side", kKindEnumMember, replace));
    } else if (name == "T") {
        for (const char* signature : {"4/4", "3/4", "2/4", "1/4", "6/8", "3/8", "9/8"})
            items.push_back(item(signature, "time signature", kKindValue, replace));
    }
    return items;
}

constexpr int kKindKeyword = 14;

// A dot command being typed at the start of its line: where its '.' is.
std::optional<std::size_t> dot_command_start(std::string_view text, std::size_t line_start,
                                             std::size_t offset) {
    std::size_t p = line_start;
    while (p < offset && (text[p] == ' ' || text[p] == '\t')) ++p;
    if (p == offset || text[p] != '.') return std::nullopt;
    // A space after the name means its parameter is being typed: ".TMBPATH x" gives no dot
    // command.
    for (std::size_t q = p + 1; q < offset; ++q)
        if (std::isalnum(static_cast<unsigned char>(text[q])) == 0) return std::nullopt;
    return p;
}

Json dot_commands_from(const Document& document, std::size_t dot, std::size_t offset) {
    // Starts at the dot, since the labels carry one; from the letter after it the dot would come
    // out twice.
    const Range replace = document.range_of(dot, offset);
    Json items = Json::array();
    for (const Word& word : dot_commands())
        items.push_back(item("." + std::string(word.name), std::string(word.summary), kKindKeyword, replace,
                             std::string(word.meaning)));
    return items;
}

}  // namespace

Json completion(const Document& document, Position position, const InstrumentPlaces& places,
                const std::optional<std::string>& sound) {
    const std::size_t offset = document.lines().offset_of(position);
    if (position.line < document.lines().line_count()) {
        if (const auto dot =
                dot_command_start(document.text(), document.lines().line_start(position.line), offset))
            return dot_commands_from(document, *dot, offset);
    }
    const SwitchGroup* group = document.outline_near(position.line).group_at(offset);
    // A group not closed yet still counts, as it may be half typed; in a closed one the cursor may
    // stand at `close` but not past it.
    if (group == nullptr || (group->closed && offset > group->close)) return Json::array();
    const std::string_view text = document.text();
    // With "A,INS=pi" typed in a group, the walk back stops after the comma, the '=' is found at
    // 3, and "pi" is the range replaced.
    std::size_t item_start = offset;
    while (item_start > group->open + 1 && text[item_start - 1] != ',') --item_start;
    const std::string_view typed = text.substr(item_start, offset - item_start);
    if (const auto eq = typed.find('='); eq != std::string_view::npos) {
        const Range replace = document.range_of(item_start + eq + 1, offset);
        return values(upper_trimmed(typed.substr(0, eq)), replace, document, places, sound);
    }
    // Spaces after the comma stay as typed: the range starts behind them.
    std::size_t name_start = item_start;
    while (name_start < offset && text[name_start] == ' ') ++name_start;
    const Range replace = document.range_of(name_start, offset);
    Json items = Json::array();
    for (const Word& word : switches())
        items.push_back(item(std::string(word.name), std::string(word.summary), kKindProperty, replace,
                             std::string(word.meaning)));
    // A is octave 0 and G is octave 6.
    for (char letter = 'A'; letter <= 'G'; ++letter)
        items.push_back(
            item(std::string(1, letter), "octave " + std::to_string(letter - 'A'), kKindValue, replace));
    return items;
}

}  // namespace melo::lsp
