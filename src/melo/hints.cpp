// Each hint is worked out from the score's text as the compiler reads it
// (score_lines.h) and, for a bar that does not add up, from the compile's
// own record of it.
#include "melo/hints.h"

#include <cctype>
#include <numeric>

#include "melo/beats.h"
#include "melo/score_lines.h"

namespace melo {

namespace {

// A line as read from the file beside its normalised form. The column numbers in `text` count from
// 1 into `piece.raw`, so the two must come from the same line or a hint points at the wrong
// character.
struct Line {
    ScoreLine piece;
    NormalisedLine text;
};

std::string upper(std::string s) {
    // The cast comes first because toupper is undefined for a negative char, which a byte above
    // 127 can be.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// `name` must be given in upper case and without the dot, since only the line's own word is raised
// before the comparison. For ".key C" the space is at 4, so three characters from index 1 are
// taken and "KEY" is compared. A line that belongs to a voice never matches, even if its text
// starts with a dot.
bool is_dot_command(const Line& l, const char* name) {
    const std::string& t = l.text.text;
    if (l.text.voice >= 0 || t.empty() || t[0] != '.') return false;
    const std::size_t space = t.find(' ');
    return upper(t.substr(1, space == std::string::npos ? std::string::npos : space - 1)) == name;
}

// Semitones above A of a key letter.
int letter_offset(char c) {
    // Indexed from 'A', so the caller must have checked that the letter is an upper-case A to G;
    // another character would read outside the table.
    static const int kOffsets[7] = {0, 2, 3, 5, 7, 8, 10};
    return kOffsets[c - 'A'];
}

// A spelling that the key reader takes for a major key `pitch` semitones
// above A (0 to 11).
std::string key_spelling(int pitch) {
    static const char* const kNames[12] = {"A", "@B", "B", "C", "@D", "D", "@E", "E", "F", "#F", "G", "#G"};
    // The double modulo brings a pitch outside 0 to 11 back into the table: 12 becomes 0 and gives
    // "A", and -1 becomes 11 and gives "#G".
    return kNames[((pitch % 12) + 12) % 12];
}

// The hint for a key text that the key reader takes otherwise: a letter
// followed by something it ignores. `what` names the place (".KEY" or "[1=]").
bool key_hint(const std::string& written, const std::string& what, std::string& text, std::size_t& at) {
    // The upper-case copy is for matching; `written` keeps the typed case, which is needed to tell
    // "Cm" from "CM".
    const std::string key = upper(written);
    if (key.size() >= 3 || key.empty()) return false;
    std::size_t i = 0;
    int accidental = 0;
    if (key[0] == '@' || key[0] == '#') accidental = key[i++] == '@' ? -1 : 1;
    if (i + 1 >= key.size() || key[i] < 'A' || key[i] > 'G') return false;
    const char letter = key[i];
    const char extra = key[i + 1];
    const char original = written[i + 1];
    // An index into `written`, not a column: the caller adds it to where the key text starts to
    // point at the character that is not read.
    at = i + 1;
    std::string read(1, letter);
    if (accidental != 0) read = std::string(1, key[0]) + letter;
    const std::string head = what + " " + written + " is read as " + read + " major";
    if (accidental == 0 && extra == 'B') {
        text = head + " (a sign after the letter is not read): for " + letter + " flat write " + what + " @" +
               letter;
    } else if (accidental == 0 && extra == '#') {
        text = head + " (a sign after the letter is not read): for " + letter + " sharp write " + what +
               " #" + letter;
    } else if (extra == 'M' && original == 'm') {
        // A minor key's relative major lies three semitones higher. For "Cm" the letter gives 3,
        // and 3 + 3 = 6 is spelt "@E"; for "Am", 0 + 3 gives "C". "CM" does not come here, since
        // its typed letter is not a small m.
        const int minor = letter_offset(letter) + accidental;
        text = head + " (keys are major): for " + std::string(1, letter) + (accidental < 0 ? " flat" : "") +
               (accidental > 0 ? " sharp" : "") + " minor write the key of its relative major, " + what +
               " " + key_spelling(minor + 3);
    } else {
        text = head + ": the '" + std::string(1, original) + "' after the letter is not read";
    }
    return true;
}

// Where a voice's stored text stands in the file, character by character;
// a line end is a NUL, as the interpreter sees it.
struct VoiceChar {
    char c;
    uint32_t line, column;
};

// The length the compiler gives the group whose first note stands before
// `from`: 0 when the voice ends first.
bool group_has_length(const std::vector<VoiceChar>& v, std::size_t from) {
    // Looks ahead without caring what lies between: further notes, other characters and the NUL of
    // a line end are passed over, so a group may run on into the voice's next line.
    for (std::size_t j = from; j < v.size(); ++j) {
        const char c = v[j].c;
        if (c == ' ' || c == '-' || c == '[' || c == '|' || c == 'T') return true;
        if (c == '/') {
            // `n` counts the slashes after the first, so a run of one to five gives a length and a
            // run of six or more gives none.
            std::size_t n = 0;
            while (j + 1 + n < v.size() && v[j + 1 + n].c == '/') ++n;
            return n < 5;
        }
    }
    return false;
}

// With `line5` the letters A to G are the notes and the digits are not; without it the digits 1 to
// 7 are. W to Z count in both. The rest '0' is left out, so the caller tests for it separately.
bool is_note(char c, bool line5) {
    if (c >= 'W' && c <= 'Z') return true;
    if (line5) return c >= 'A' && c <= 'G';
    return c >= '1' && c <= '7';
}

// The first of the notes at the end of the voice that get no length, or
// npos when the last note is played.
std::size_t first_unplayed_tail(const std::vector<VoiceChar>& v, bool line5) {
    // Only a flag here: 1 once the current group is known to have a length, 0 when the next note
    // must look ahead. The signs that end a group set it back to 0.
    int duration = 0;
    std::size_t first_lost = std::string::npos;
    for (std::size_t i = 0; i < v.size(); ++i) {
        const char c = v[i].c;
        if (c == '[') {
            while (i + 1 < v.size() && v[i + 1].c != ']' && v[i + 1].c != '\0') ++i;
            continue;
        }
        if (c == 'T' || c == '/' || c == ' ' || c == '-' || c == '|') {
            duration = 0;
            continue;
        }
        if (is_note(c, line5) || c == '0') {
            if (duration == 0) duration = group_has_length(v, i + 1) ? 1 : 0;
            if (duration == 0) {
                // Only the first lost note is kept, and a rest never starts a loss, as nothing
                // audible goes missing. In "12|34" the 1 finds the '|' and is played; the 3 finds
                // nothing, so index 3 is recorded and the 4 leaves it alone. "12|0" gives npos.
                if (first_lost == std::string::npos && c != '0') first_lost = i;
            } else {
                // A note or rest that does get a length shows that the earlier loss was not at the
                // end of the voice, so the record is cleared.
                first_lost = std::string::npos;
            }
        }
    }
    return first_lost;
}

}  // namespace

// Works in three passes: over the lines in file order, over the sixteen voices, then over the
// compile's timing warnings. The hints come out in that order, not sorted by their place in the
// file. `result` is used only in the last pass.
std::vector<Hint> find_hints(std::string_view score, const melodine::CompileResult& result) {
    std::vector<Hint> hints;
    std::vector<Line> lines;
    for (ScoreLine& piece : read_score_lines(score)) {
        Line l{std::move(piece), {}};
        // Normalises the stored copy, because `piece` has just been moved from.
        l.text = normalise_line(l.piece.raw);
        lines.push_back(std::move(l));
    }
    // Both numbers count from 1, hence the -1: column 3 of a piece that starts at file column 159
    // is file column 161.
    auto file_column = [](const Line& l, uint32_t column) { return l.piece.first_column + column - 1; };

    // Stays at lines.size() when the score has no music, so each line then counts as header and
    // none can be reported as coming after the music.
    std::size_t first_music = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].text.voice >= 0) {
            first_music = i;
            break;
        }
    bool line5 = false;
    // Must be settled before the voices are searched, since it decides which characters are notes.
    // A .LINE5 below the first music line does not count.
    for (std::size_t i = 0; i < first_music; ++i) line5 = line5 || is_dot_command(lines[i], "LINE5");

    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line& l = lines[i];
        // The rest of a line that was cut. The hint for the cut already says what becomes of it,
        // so it gets no second hint as a misplaced header line.
        const bool continuation = i > 0 && lines[i - 1].piece.cut;
        // A line too long for one read.
        if (l.piece.cut) {
            // The first column after this piece: 158 characters from column 1 give 159.
            const uint32_t at = l.piece.first_column + static_cast<uint32_t>(l.piece.raw.size());
            const bool music = l.text.voice >= 0 || i >= first_music;
            hints.push_back({l.piece.file_line, at,
                             std::string("the line is longer than 158 characters: from column ") +
                                 std::to_string(at) + " on it is read as a line of its own" +
                                 (music ? ", a header line after the music, and the music there is lost"
                                        : ", a header line of its own") +
                                 "; break the line before this column"});
        }
        // A voice header that takes music into itself.
        if (l.text.voice >= 0 && !l.text.header.empty()) {
            const std::string& h = l.text.header;
            // Starts behind the voice letter and steps over spaces, a sign and digits; whatever is
            // left was meant as music. For the header "M1 135", `number` is "M1" and `swallowed`
            // is "135", so the hint proposes "M1|135".
            std::size_t k = 1;
            while (k < h.size() && h[k] == ' ') ++k;
            if (k < h.size() && (h[k] == '-' || h[k] == '+')) ++k;
            while (k < h.size() && std::isdigit(static_cast<unsigned char>(h[k]))) ++k;
            const std::string number = h.substr(0, k);
            while (k < h.size() && h[k] == ' ') ++k;
            if (k < h.size()) {
                const std::string swallowed = h.substr(k);
                std::string text = "the voice header runs to the first '|', so '";
                text += swallowed;
                text += "' is part of it and is not played: write ";
                text += number;
                text += '|';
                text += swallowed;
                hints.push_back(
                    {l.piece.file_line, file_column(l, l.text.header_columns[k]), std::move(text)});
            }
        }
        // A header line the compiler never reads.
        if (i > first_music && l.text.voice < 0 && !l.text.header_error && !l.text.text.empty() &&
            !continuation) {
            hints.push_back({l.piece.file_line, file_column(l, l.text.columns.front()),
                             "this header line comes after the first music line (line " +
                                 std::to_string(lines[first_music].piece.file_line) +
                                 ") and is ignored: move it above that line"});
        }
        // A key spelt otherwise.
        if (i < first_music && is_dot_command(l, "KEY")) {
            const std::string& t = l.text.text;
            const std::size_t space = t.find(' ');
            if (space != std::string::npos) {
                std::string text;
                std::size_t at = 0;
                // The key text starts at space + 1, so `at` is added to that. In ".KEY Cm" the
                // space is at 4 and `at` is 1, which points at index 6, the 'm'.
                if (key_hint(t.substr(space + 1), ".KEY", text, at))
                    hints.push_back(
                        {l.piece.file_line, file_column(l, l.text.columns[space + 1 + at]), text});
            }
        }
        // Only the text of M1 is searched for [1=].
        if (l.text.voice == 0) {
            const std::string& t = l.text.text;
            for (std::size_t open = t.find('['); open != std::string::npos; open = t.find('[', open + 1)) {
                const std::size_t close = t.find(']', open);
                // A '[' that is never closed ends the search of this line.
                if (close == std::string::npos) break;
                std::size_t item = open + 1;
                while (item < close) {
                    std::size_t end = t.find(',', item);
                    if (end == std::string::npos || end > close) end = close;
                    std::size_t name = item;
                    while (name < end && t[name] == ' ') ++name;
                    const std::size_t eq = t.find('=', name);
                    // When there is no '=', `eq` is npos, which is larger than `end`, so the one
                    // comparison covers both a missing sign and one that belongs to a later item.
                    // The '>' below is tested in the same way.
                    if (eq < end && t.substr(name, eq - name) == "1") {
                        std::size_t value = eq + 1;
                        const std::size_t gt = t.find('>', value);
                        // With a '>' in the item, only what follows it is taken as the key:
                        // "1=C>Dm" has "Dm" looked at.
                        if (gt < end) value = gt + 1;
                        std::string text;
                        std::size_t at = 0;
                        // The music is upper case by now; the file's own text shows what was typed.
                        std::string written;
                        for (std::size_t k = value; k < end; ++k)
                            written += l.piece.raw[l.text.columns[k] - 1];
                        if (key_hint(written, "[1=]", text, at))
                            hints.push_back(
                                {l.piece.file_line, file_column(l, l.text.columns[value + at]), text});
                    }
                    item = end + 1;
                }
                open = close;
            }
        }
    }

    // The notes at the end of a voice that get no length.
    for (int voice = 0; voice < 16; ++voice) {
        // The voice's lines are joined into one text, because a group started on one line can get
        // its length on a later one. Each character carries its own place in the file; the NUL
        // between lines has place 0, but it is not a note and so is never the one reported.
        std::vector<VoiceChar> chars;
        for (const Line& l : lines) {
            if (l.text.voice != voice) continue;
            if (!chars.empty()) chars.push_back({'\0', 0, 0});
            for (std::size_t k = 0; k < l.text.text.size(); ++k)
                chars.push_back({l.text.text[k], l.piece.file_line, file_column(l, l.text.columns[k])});
        }
        const std::size_t lost = first_unplayed_tail(chars, line5);
        if (lost == std::string::npos) continue;
        hints.push_back(
            {chars[lost].line, chars[lost].column,
             "the last note of M" + std::to_string(voice + 1) +
                 " is not played: with nothing after it, it has no length; end the voice with '|'"});
    }

    // A bar that does not add up: by how much.
    const LineMap map(read_score_lines(score));
    for (const melodine::Diagnostic& d : result.diagnostics) {
        if (!d.timing || d.severity != melodine::Severity::warning) continue;
        Hint h;
        // The compiler counts in its own lines, so its place is turned into the file's; a missing
        // column is passed as 0.
        map.to_file(d.line, d.column.value_or(0), h.line, h.column);
        std::string bar = "the bar";
        // The bar number is printed as it stands, while the voice counts from 0 and gets 1 added:
        // voice_bar 3 with voice 1 reads "bar 3 of M2".
        if (d.voice_bar) bar = "bar " + std::to_string(*d.voice_bar);
        if (d.voice) bar += " of M" + std::to_string(*d.voice + 1);
        h.text = bar + " holds " + format_beats(d.timing->actual) + " where the time signature asks for " +
                 format_beats(d.timing->expected) + " (" +
                 format_difference(d.timing->actual, d.timing->expected) + ")";
        hints.push_back(std::move(h));
    }
    return hints;
}

}  // namespace melo
