/*
 * Holds the help texts for dot commands and switches, and puts a given value into words. The two
 * tables serve lookups by name and whole listings; the explain functions do not consult them but
 * compare the name themselves and carry their own limits. A changed range therefore has to be
 * changed in both places. Numbers go through leading_number, so text without digits becomes 0 and
 * is then refused by the range checks. Names have to be passed in upper case, while the letters
 * inside values may be in either case.
 */
#include "melo/lsp/score_words.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>

namespace melo::lsp {

namespace {

// Names stand without their dot and in upper case, because find_in compares them exactly. The
// ranges given for TEMPO and TICK are repeated in explain_dot_parameter.
constexpr std::array kDotCommands = {
    Word{"TITLE", "the piece's title", "`.TITLE text`: the title written into the module."},
    Word{"COMPOSER", "the composer", "`.COMPOSER text`: the composer written into the module."},
    Word{"REMARK", "a remark", "`.REMARK text`: a remark written into the module."},
    Word{"TEMPO", "opening tempo, 45 to 240",
         "`.TEMPO n`: the opening tempo in quarters a minute, **45 to 240** (120 when none is given). "
         "Outside the range: warning 6103, and the tempo stays."},
    Word{"KEY", "the key, A to G with # or @",
         "`.KEY k`: the key of the piece, a letter **A to G**, after `#` (sharp) or `@` (flat) if need be; "
         "the degrees 1 to 7 are its major scale (C when none is given). Anything else: warning 6102."},
    Word{"TICK", "clock ticks a second, 20 to 128",
         "`.TICK n`: clock ticks per second in the module, **20 to 128** (96 when none is given). "
         "Outside the range: warning 6104."},
    Word{"TMBPATH", "where instruments are looked for",
         "`.TMBPATH dir`: the directory of the instrument files named without a directory; a relative one is "
         "taken from the current directory. It overrides `SOUND`."},
    Word{"CHANNEL", "voices onto an output channel",
         "`.CHANNEL c v...`: puts the voices `v...` on the output channel `c` (**1 to 16**); in percussion "
         "mode the channels 12 to 16 are the bass drum, snare, tom-tom, cymbal and hi-hat."},
    Word{"LINE5", "notes as letter names",
         "`.LINE5`: the notes are written as the letters **A to G** instead of the degrees 1 to 7; `0` is "
         "still a rest."},
};

// The limits told here for T, S, VEL, O and X are checked again in explain_switch_value. S begins
// at 50 although .TEMPO begins at 45, so the two cannot share one check.
constexpr std::array kSwitches = {
    Word{"T", "time signature (M1 only)",
         "`[T=3/4]`: the time signature from here on, **1/4, 2/4, 3/4, 4/4, 3/8, 6/8 or 9/8**; M1 only. "
         "Only the bar check uses it."},
    Word{"S", "tempo, 50 to 240 (M1 only)",
         "`[S=96]`: the tempo from here on, **50 to 240** quarters a minute; M1 only. A note of another "
         "voice still sounding is ended there."},
    Word{
        "VEL", "velocity, 1 to 127, with a ramp",
        "`[VEL=v.t.s]`: the velocity of the voice's notes, **1 to 127**; with `.t` it moves toward `t` by at "
        "most `s` (**1 to 32**, 5 when left out) after each note or rest."},
    Word{"1", "key (M1 only)",
         "`[1=k]`: the key from here on, written as in `.KEY`; M1 only. After `.LINE5`, `[1=C>D]` reads the "
         "letters from C and sounds them in D."},
    Word{"INS", "instrument file",
         "`[INS=NAME]`: the voice's instrument, from the file `NAME.TMB` (letter case does not matter), in "
         "the directory of `.TMBPATH`, else `$SOUND/TMB`, else the current directory."},
    Word{"MODE", "percussion (P) or melody (M)",
         "`[MODE=P]` puts the FM chip into percussion mode, `[MODE=M]` back into melody mode, from that "
         "moment on, for all voices."},
    Word{"O", "marker, 1 to 255",
         "`[O=3]` or `[O='A']`: a marker in the music, **1 to 255** or a character's code, for a player to "
         "show."},
    Word{"X", "side: L, R or B",
         "`[X=L]`, `[X=R]`, `[X=B]`: the sides the voice sounds on: left, right or both (the default)."},
    Word{"P", "accepted, no effect", "`[P=...]` is accepted and does nothing."},
    Word{"V", "accepted, no effect", "`[V=...]` is accepted and does nothing."},
    Word{"R", "accepted, no effect", "`[R=...]` is accepted and does nothing."},
};

// The pointer leads into the table itself, which lives as long as the program; null means the name
// is unknown.
const Word* find_in(std::span<const Word> words, std::string_view name) {
    const auto found =
        std::find_if(words.begin(), words.end(), [&](const Word& w) { return w.name == name; });
    return found == words.end() ? nullptr : &*found;
}

// Reads a number as the compiler does: blanks, a sign, digits; 0 when none.
long leading_number(std::string_view s) {
    // strtol needs a terminated string, which a view does not promise, hence the copy. Text after
    // the digits is ignored, so "96abc" is 96, and a number too large for a long is held at the
    // type's limit.
    const std::string text(s);
    return std::strtol(text.c_str(), nullptr, 10);
}

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Without the separator, find gives npos and the whole text is the field.
std::string first_field(std::string_view s, char separator) {
    return std::string(s.substr(0, s.find(separator)));
}

std::string explain_key(std::string_view key) {
    static constexpr std::array kNames = {"A",     "A#/Bb", "B", "C",     "C#/Db", "D",
                                          "D#/Eb", "E",     "F", "F#/Gb", "G",     "G#/Ab"};
    // Semitones above A for the letters A to G, indexing kNames once the accidental is added.
    static constexpr std::array kLetters = {0, 2, 3, 5, 7, 8, 10};
    const std::string k = upper(key);
    // Blanks are not trimmed, so " C" fails at the letter check. A lone '#' passes here and is
    // caught by the `at >= k.size()` test.
    if (k.size() >= 3 || k.empty()) return "not a key: warning 6102";
    std::size_t at = 0;
    int accidental = 0;
    if (k[0] == '@' || k[0] == '#') {
        accidental = k[0] == '@' ? -1 : 1;
        at = 1;
    }
    if (at >= k.size() || k[at] < 'A' || k[at] > 'G') return "not a key: warning 6102";
    const int offset = kLetters[static_cast<std::size_t>(k[at] - 'A')] + accidental;
    // Adding 12 keeps the index from going negative: "@A" is 0 - 1 = -1, which becomes 11,
    // "G#/Ab". "#G" is 10 + 1 = 11 and gives the same name.
    return std::string("key of ") + kNames[static_cast<std::size_t>((offset + 12) % 12)] + " major";
}

// Both limits are included. `what` is built by the caller before the check and is dropped when the
// number is refused.
std::string in_range(long n, long low, long high, std::string_view what, std::string_view refusal) {
    if (n < low || n > high)
        return std::to_string(n) + " is outside " + std::to_string(low) + " to " + std::to_string(high) +
               ": " + std::string(refusal);
    return std::string(what);
}

}  // namespace

std::span<const Word> dot_commands() { return kDotCommands; }
std::span<const Word> switches() { return kSwitches; }
const Word* find_dot_command(std::string_view upper_name) { return find_in(kDotCommands, upper_name); }
const Word* find_switch(std::string_view upper_name) { return find_in(kSwitches, upper_name); }

std::string explain_switch_value(std::string_view name, std::string_view value) {
    if (name == "T") {
        // Without a slash the denominator is 0, which matches no valid pair, so the division below
        // is never by zero.
        const long n = leading_number(first_field(value, '/'));
        const auto slash = value.find('/');
        const long d = slash == std::string_view::npos ? 0 : leading_number(value.substr(slash + 1));
        static constexpr std::array<std::pair<int, int>, 7> kValid = {
            {{1, 4}, {2, 4}, {3, 4}, {4, 4}, {3, 8}, {6, 8}, {9, 8}}};
        const bool valid = std::find(kValid.begin(), kValid.end(),
                                     std::pair{static_cast<int>(n), static_cast<int>(d)}) != kValid.end();
        // A whole note is 1920 units here: 6/8 gives 1920 / 8 * 6 = 1440, the same as 3/4 with
        // 1920 / 4 * 3.
        if (!valid) return "not one of the time signatures: error 6114";
        return std::to_string(n) + "/" + std::to_string(d) + " time: bars of " +
               std::to_string(1920 / d * n) + " units";
    }
    if (name == "S") {
        const long t = leading_number(value);
        return in_range(t, 50, 240, "tempo " + std::to_string(t) + " quarters a minute", "warning 6103");
    }
    if (name == "VEL") {
        // "80.92.2" is taken apart as velocity 80, target 92 and step 2. The velocity is judged
        // first, and a bad one ends the explanation without a look at the ramp.
        const std::string v = first_field(value, '.');
        const long velocity = leading_number(v);
        if (velocity < 1 || velocity > 127) return "velocity " + v + " is outside 1 to 127: warning 6110";
        std::string text = "velocity " + std::to_string(velocity);
        const auto dot = value.find('.');
        if (dot == std::string_view::npos) return text;
        const std::string_view rest = value.substr(dot + 1);
        // "80." has a dot but an empty target, which reads as 0 and is reported as out of range.
        const long target = leading_number(first_field(rest, '.'));
        if (target < 1 || target > 127) return text + "; target outside 1 to 127: warning 6110";
        // The step stays 5 when it is left out or lies outside 1 to 32; unlike a bad target, a bad
        // step is not mentioned in the text.
        long step = 5;
        if (const auto dot2 = rest.find('.'); dot2 != std::string_view::npos) {
            const long s = leading_number(rest.substr(dot2 + 1));
            if (s >= 1 && s <= 32) step = s;
        }
        return text + ", moving toward " + std::to_string(target) + " by at most " + std::to_string(step) +
               " after each note or rest";
    }
    if (name == "1") {
        // Of "C>D" only the part after the arrow is explained, as that is the key the notes sound
        // in. The part before it is not checked.
        const auto arrow = value.find('>');
        return explain_key(arrow == std::string_view::npos ? value : value.substr(arrow + 1));
    }
    // Whatever follows the first dot is replaced: "piano.tmb" and "piano" both read as PIANO.TMB.
    if (name == "INS") return "instrument file " + upper(first_field(value, '.')) + ".TMB";
    if (name == "MODE") {
        // Only the first character decides, in either case, so "percussion" counts as P. An empty
        // value becomes a blank and falls through to the refusal.
        const char c =
            value.empty() ? ' ' : static_cast<char>(std::toupper(static_cast<unsigned char>(value[0])));
        if (c == 'P') return "percussion mode";
        if (c == 'M') return "melody mode";
        return "not M or P: error 6120";
    }
    if (name == "O") {
        long marker = 0;
        // 'A' in quotes is marker 65, and anything after the closing quote is ignored. The cast to
        // unsigned char keeps bytes above 127 positive. A quote without its partner reads as the
        // number 0 and is refused.
        if (value.size() >= 3 && value[0] == '\'' && value[2] == '\'')
            marker = static_cast<unsigned char>(value[1]);
        else
            marker = leading_number(value);
        return in_range(marker, 1, 255, "marker " + std::to_string(marker), "warning 6111");
    }
    if (name == "X") {
        const char c =
            value.empty() ? ' ' : static_cast<char>(std::toupper(static_cast<unsigned char>(value[0])));
        if (c == 'L') return "left side only";
        if (c == 'R') return "right side only";
        if (c == 'B') return "both sides";
        return "not B, L or R: warning 6114";
    }
    // P, V, R and unknown names end here, with nothing to add to their table entry.
    return {};
}

// Commands with free text, such as TITLE, give an empty string, as do CHANNEL and LINE5, whose
// parameters are not checked here.
std::string explain_dot_parameter(std::string_view name, std::string_view parameter) {
    if (name == "TEMPO") {
        const long t = leading_number(parameter);
        return in_range(t, 45, 240, "tempo " + std::to_string(t) + " quarters a minute", "warning 6103");
    }
    if (name == "TICK") {
        const long k = leading_number(parameter);
        return in_range(k, 20, 128, std::to_string(k) + " ticks a second", "warning 6104");
    }
    if (name == "KEY") return explain_key(parameter);
    return {};
}

}  // namespace melo::lsp
