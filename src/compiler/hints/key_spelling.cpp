// The key reader takes a letter with a sign before it; what follows the
// letter it ignores: ".KEY Bb" is B major, ".KEY Am" A major.
#include "compiler/hints/hint_rules.h"

namespace melodine::hints {

namespace {

// Semitones above A of a key letter.
int letter_offset(char c) {
    static const int kOffsets[7] = {0, 2, 3, 5, 7, 8, 10};
    return kOffsets[c - 'A'];
}

// A spelling that the key reader takes for a major key `pitch` semitones
// above A.
std::string key_spelling(int pitch) {
    static const char* const kNames[12] = {"A", "@B", "B", "C", "@D", "D", "@E", "E", "F", "#F", "G", "#G"};
    return kNames[((pitch % 12) + 12) % 12];
}

struct KeyReading {
    std::string text;         // the hint
    std::string replacement;  // the key written as meant
    std::size_t at = 0;       // the character the reader ignores, in the key text
};

// For a key text the reader takes otherwise: a letter followed by
// something it ignores. `what` names the place (".KEY" or "[1=]").
std::optional<KeyReading> read_otherwise(const std::string& written, const std::string& what) {
    const std::string key = upper(written);
    if (key.size() >= 3 || key.empty()) return std::nullopt;
    std::size_t i = 0;
    int accidental = 0;
    if (key[0] == '@' || key[0] == '#') accidental = key[i++] == '@' ? -1 : 1;
    if (i + 1 >= key.size() || key[i] < 'A' || key[i] > 'G') return std::nullopt;
    const char letter = key[i];
    const char extra = key[i + 1];
    const char original = written[i + 1];
    KeyReading r;
    r.at = i + 1;
    std::string read(1, letter);
    if (accidental != 0) read = std::string(1, key[0]) + letter;
    const std::string head = what + " " + written + " is read as " + read + " major";
    if (accidental == 0 && (extra == 'B' || extra == '#')) {
        const bool flat = extra == 'B';
        r.replacement = std::string(flat ? "@" : "#") + letter;
        r.text = head + " (a sign after the letter is not read): for " + letter +
                 (flat ? " flat" : " sharp") + " write " + what + " " + r.replacement;
    } else if (extra == 'M' && original == 'm') {
        const int minor = letter_offset(letter) + accidental;
        r.replacement = key_spelling(minor + 3);
        r.text = head + " (keys are major): for " + std::string(1, letter) + (accidental < 0 ? " flat" : "") +
                 (accidental > 0 ? " sharp" : "") + " minor write the key of its relative major, " + what +
                 " " + r.replacement;
    } else {
        r.replacement = read;
        r.text = head + ": the '" + std::string(1, original) + "' after the letter is not read";
    }
    return r;
}

// The hint for the key text that stands at `from` to `to` of the tidied
// text of line `n` (file case as written).
void key_hint(const HintScore& s, uint32_t n, std::size_t from, std::size_t to, const std::string& what,
              std::optional<int> voice, std::vector<Hint>& out) {
    const SourceLine l = *s.places.line(n);
    const std::vector<uint8_t> at = s.places.normalised(n).offsets;
    std::string written;
    for (std::size_t k = from; k < to; ++k) written += l.raw[at[k]];
    const std::optional<KeyReading> r = read_otherwise(written, what);
    if (!r) return;
    Hint h = hint_at(s, Hint::Kind::key_spelling, n, at[from + r->at] + 1, r->text);
    h.voice = voice;
    if (voice) h.bar = bar_of_place(s, *voice, n, at[from] + 1);
    h.fix.push_back({raw_place(s, n, at[from]), raw_place(s, n, at[to - 1] + 1), r->replacement});
    h.fix_title = "Write " + what + " " + r->replacement;
    out.push_back(std::move(h));
}

// Every [1=...] item of a voice 1 line.
void switch_keys(const HintScore& s, uint32_t n, std::vector<Hint>& out) {
    if (s.places.line(n)->raw.find('[') == std::string_view::npos) return;
    const std::string t = s.places.normalised(n).text;
    for (std::size_t open = t.find('['); open != std::string::npos; open = t.find('[', open + 1)) {
        const std::size_t close = t.find(']', open);
        if (close == std::string::npos) break;
        for (std::size_t item = open + 1; item < close;) {
            std::size_t end = t.find(',', item);
            if (end == std::string::npos || end > close) end = close;
            std::size_t name = item;
            while (name < end && t[name] == ' ') ++name;
            const std::size_t eq = t.find('=', name);
            if (eq < end && t.compare(name, eq - name, "1") == 0) {
                std::size_t value = eq + 1;
                const std::size_t gt = t.find('>', value);
                if (gt < end) value = gt + 1;
                if (value < end) key_hint(s, n, value, end, "[1=]", 0, out);
            }
            item = end + 1;
        }
        open = close;
    }
}

}  // namespace

void key_spelling(const HintScore& s, std::vector<Hint>& out) {
    for (uint32_t n = 1; n <= s.places.line_count(); ++n) {
        if ((s.first_music == 0 || n < s.first_music) && s.places.sort(n) == LineSort::dot) {
            const NormalisedText l = s.places.normalised(n);
            const std::size_t space = l.text.find(' ');
            if (is_dot_command(l, "KEY") && space != std::string::npos)
                key_hint(s, n, space + 1, l.text.size(), ".KEY", std::nullopt, out);
        }
        if (s.places.voice(n) == 0) switch_keys(s, n, out);
    }
}

}  // namespace melodine::hints
