// Deliberate mistakes put into a clean score, so that the diagnostics, their
// line and bar numbers and the paths after an error are compared too: unknown
// characters, bad and unclosed switches, wrong bar lengths, loose marks, long
// lines, bad voice headers, bad header lines, control characters, comments.
#pragma once

#include <string>
#include <vector>

#include "case_random.h"

namespace melodine::diffcheck {

using Lines = std::vector<std::string>;

// Edits a score held as lines without their line feeds, one mistake for each call of add_fault.
// That function draws a kind, and the helpers then find a place: a line starting with M or m is
// music, and what precedes the first such line is the header. Calls build on each other's result,
// so a line whose first character was changed may count as header for the next fault. The kinds
// and table entries are chosen by position, so reordering or extending them changes what a given
// seed produces.
inline bool is_music_line(const std::string& l) { return !l.empty() && (l[0] == 'M' || l[0] == 'm'); }

// Returns indices in ascending order, not references, so they outlast a reallocation of the
// vector; inserting a line still shifts those behind it.
inline std::vector<std::size_t> music_lines(const Lines& lines) {
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (is_music_line(lines[i])) found.push_back(i);
    return found;
}

// Where the header ends: the first music line, or the end.
inline std::size_t header_end(const Lines& lines) {
    // Without music the result is lines.size(), good as a place to insert but not to read from.
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (is_music_line(lines[i])) return i;
    return lines.size();
}

// A random place in the music after a voice header; the score keeps at
// least one music line, or gets one.
inline std::string& random_music_line(Lines& lines, Rng& rng) {
    auto found = music_lines(lines);
    if (found.empty()) {
        // Appending may move the strings, so a reference from an earlier call can dangle. The one
        // returned here holds until lines next grows or shrinks.
        lines.emplace_back("M1|1 2 3 4|");
        found.push_back(lines.size() - 1);
    }
    return lines[rng.one_of(found)];
}

inline void insert_in_music(Lines& lines, Rng& rng, const std::string& what) {
    std::string& l = random_music_line(lines, rng);
    // The place is any byte after the voice header, the end included, and may split a note or a
    // switch. In "M1|1 2 3" the bar is at 2, so the text goes in at 3 to 8. A line with no | or :
    // gets it at its end.
    const std::size_t bar = l.find_first_of("|:");
    const std::size_t from = bar == std::string::npos ? l.size() : bar + 1;
    l.insert(from + static_cast<std::size_t>(rng.pick(static_cast<int>(l.size() - from) + 1)), what);
}

inline void insert_in_header(Lines& lines, Rng& rng, const std::string& what) {
    const std::size_t end = header_end(lines);
    // The + 1 allows a place right before the first music line and keeps pick from dividing by
    // zero when the header is empty.
    lines.insert(lines.begin() + rng.pick(static_cast<int>(end) + 1), what);
}

// The line made `length` characters long with more notes, or cut to it.
inline void make_line_length(std::string& l, std::size_t length) {
    static const char filler[] = "1 2 3 4|5/6/7 1-|";
    // The - 1 leaves out the literal's closing NUL, so 17 characters repeat. The filler starts
    // from its beginning whatever the line ends with. A line already long enough skips the loop
    // and is only cut.
    for (std::size_t i = 0; l.size() < length; ++i) l.push_back(filler[i % (sizeof filler - 1)]);
    l.resize(length);
}

// Bytes from \x80 up are negative where char is signed, so they try character tests and table
// look-ups that plain ASCII would not.
inline const char* const kUnknownCharacters[] = {"K", "&", "*",    "$",    "!",    "?",    "=",  "8", "9",
                                                 "H", "J", "\x80", "\xe9", "\xff", "\x7f", "\"", "a", "k"};
// An entry need not be an error: both compilers only have to treat it alike. That is why
// neighbours such as S=49 and S=50 stand side by side, and odd spellings beside plain ones.
inline const char* const kBadSwitches[] = {"[FOO=1]",
                                           "[T=5/4]",
                                           "[T=17/4]",
                                           "[T=16/0]",
                                           "[T=3/4]",
                                           "[T=6/8]",
                                           "[T=9/8]",
                                           "[T=1/4]",
                                           "[S=20]",
                                           "[S=49]",
                                           "[S=50]",
                                           "[S=240]",
                                           "[S=300]",
                                           "[S=]",
                                           "[VEL]",
                                           "[VEL=0]",
                                           "[VEL=128]",
                                           "[VEL=100.200]",
                                           "[VEL=100.40.50]",
                                           "[VEL=100.40.10]",
                                           "[VEL=1.127.32]",
                                           "[O=0]",
                                           "[O=256]",
                                           "[O='A']",
                                           "[O=7]",
                                           "[X=Q]",
                                           "[X=]",
                                           "[X=L]",
                                           "[MODE=X]",
                                           "[MODE=MELODY]",
                                           "[MODE=P]",
                                           "[H]",
                                           "[3]",
                                           "[A]",
                                           "[G]",
                                           "[1=H]",
                                           "[1=#F]",
                                           "[1=@B]",
                                           "[1=ABC]",
                                           "[1=C>D]",
                                           "[,,]",
                                           "[]",
                                           "[P=1,V=2,R=3]",
                                           "[S=90,FOO=1,VEL=50]",
                                           "[INS=NOSUCH]",
                                           "[INS=]",
                                           "[T=3/4,S=90]",
                                           "[ VEL = 70 ]",
                                           "[vel=70]",
                                           "[O=\"A\"]",
                                           "[O='AB']"};
// Some of these hold a bar line themselves, as "1^|1" does, and so shift the bar numbers of what
// follows as well.
inline const char* const kLooseMarks[] = {
    " ^",  "0-",  "-",     "#0",       "@ ",      "~|", "#",   "++++++++", "________",
    "%",   ".",   "T",     "////////", "1//////", "PQ", "W",   "1.^1",     "1-^1",
    "1^2", "1..", "1T/T/", "0.",       "1^|1",    "--", "X^X", "Z-"};
// These replace the old header with its closing mark. An entry without a mark runs into the music:
// "M1" put on "M1|1 2" gives "M11 2". M65537 is 65,536 + 1, which would pass for voice 1 if cut to
// 16 bits.
inline const char* const kBadVoiceHeaders[] = {
    "M17|", "M-1|", "M0|", "M|",  "M 3|", "m3:",     "M03|", "M+2|", "M99|",
    "Mx|",  "M16|", "M1",  "M2 ", "m1|",  "M65537|", "M-0|", "M 1 |"};
// None starts with M or m, so an inserted entry does not move the point where header_end sees the
// music begin, apart from the one line it adds.
inline const char* const kBadHeaderLines[] = {"Allegro",
                                              ".TEMPO",
                                              ".TEMPO100",
                                              ".FOO bar",
                                              ".KEY H",
                                              ".KEY ABC",
                                              ".TICK 19",
                                              ".TICK 200",
                                              ".TEMPO 44",
                                              ".TEMPO 240",
                                              ".CHANNEL 17 1",
                                              ".CHANNEL 3 0",
                                              ".CHANNEL 3 x",
                                              ".CHANNEL 3 9",
                                              ".CHANNEL 16 1",
                                              ".CHANNEL 3",
                                              ".LINE5",
                                              ".tempo 100",
                                              ".KEY #F",
                                              ".KEY @A",
                                              ".TMBPATH nowhere",
                                              ".TITLE",
                                              ".",
                                              "..TEMPO 90",
                                              ".TEMPO abc",
                                              ".TEMPO 100.7",
                                              ".TICK 20",
                                              ".KEY F#",
                                              "X 1 : 2",
                                              ".CHANNEL 1 1 2 3 4",
                                              ".REMARK a;b",
                                              ".COMPOSER \x80\xff"};
// Ctrl-Z ends the score where it stands, so that entry drops the rest of the file. NUL cannot be
// in this table, because a string made from a C string stops before it.
inline const char* const kControlCharacters[] = {"\t", "\r", "\x01", "\x1b", "\t\t", "\x1a"};

// One mistake of a random kind; returns its name for the case's label.
inline std::string add_fault(Lines& lines, Rng& rng) {
    // Sixteen kinds, equally likely: 0 to 14 have a case and 15 falls to the default. A new kind
    // needs a larger number here too.
    switch (rng.pick(16)) {
        case 0: insert_in_music(lines, rng, rng.one_of(kUnknownCharacters)); return "unknown-character";
        case 1: insert_in_music(lines, rng, rng.one_of(kBadSwitches)); return "switch";
        case 2: {
            // No closing bracket is added, so the music behind the insertion is read as part of
            // the switch, up to a ] that may follow later in the line.
            static const char* const open[] = {"[VEL=70", "[", "[INS=PIANO", "[S=100,", "[O='"};
            insert_in_music(lines, rng, rng.one_of(open));
            return "unclosed-bracket";
        }
        case 3: insert_in_music(lines, rng, "]"); return "stray-bracket";
        // Either text adds a note to a bar that was full, so its length no longer fits the metre.
        case 4: insert_in_music(lines, rng, rng.percent(50) ? "1 " : "0/"); return "timing";
        case 5: insert_in_music(lines, rng, rng.one_of(kLooseMarks)); return "mark";
        case 6: {
            // Chosen around the reader's pieces of 159 bytes. A line of 158 fits with its line
            // feed, at 159 the line feed becomes a read of its own, and 318 is two full pieces.
            // 400 gives 159, 159 and 82; 480 leaves 3 for a fourth piece.
            static const std::size_t lengths[] = {157, 158, 159, 160, 161, 250, 317, 318, 319, 400, 480};
            const std::size_t length = rng.one_of(lengths);
            // A line longer than the drawn length loses its end, and with it perhaps a closing bar
            // or bracket.
            make_line_length(random_music_line(lines, rng), length);
            return "long-line";
        }
        case 7: {
            std::string& l = random_music_line(lines, rng);
            const std::size_t bar = l.find_first_of("|:");
            // Without a | or : the whole line is replaced, so only the header text remains.
            l.replace(0, bar == std::string::npos ? l.size() : bar + 1, rng.one_of(kBadVoiceHeaders));
            return "voice-header";
        }
        case 8: insert_in_header(lines, rng, rng.one_of(kBadHeaderLines)); return "header-line";
        case 9: {
            const std::size_t first = header_end(lines);
            // Goes directly behind the first music line, where a dot command comes too late for
            // the header. The test keeps first + 1 within the vector when there is no music.
            if (first < lines.size()) lines.insert(lines.begin() + static_cast<long>(first) + 1, ".TEMPO 60");
            return "dot-after-music";
        }
        case 10: {
            std::string& l = random_music_line(lines, rng);
            // A NUL byte as well: the reader's C strings end there.
            const std::string c = rng.percent(15) ? std::string(1, '\0') : rng.one_of(kControlCharacters);
            // Unlike insert_in_music this may hit the voice header. A tab put before the M means
            // the line is no longer music to the faults that follow.
            l.insert(static_cast<std::size_t>(rng.pick(static_cast<int>(l.size()) + 1)), c);
            return "control-character";
        }
        case 11: {
            std::string& l = random_music_line(lines, rng);
            // Everything from the semicolon on turns into comment, often the closing bar too. The
            // open bracket behind it must then have no effect.
            l.insert(static_cast<std::size_t>(rng.pick(static_cast<int>(l.size()) + 1)), " ; a comment [");
            return "comment";
        }
        case 12: {
            std::string& l = random_music_line(lines, rng);
            // Changes the voice header as well, but the line stays music here because
            // is_music_line also takes m. Only A to Z are touched, whatever the locale.
            for (char& c : l)
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            return "lower-case";
        }
        case 13: {
            std::string& l = random_music_line(lines, rng);
            std::string spaced;
            for (const char c : l) {
                // The voice header's own bar may be changed as well. A colon is another way to
                // write a bar line, so both replacements should read as one. Signs inside switches
                // are spread too: T=3/4 can become T=3 / 4.
                if (c == '|' && rng.percent(30)) {
                    spaced += rng.percent(50) ? " : " : " | ";
                } else if ((c == '-' || c == '/' || c == '#') && rng.percent(30)) {
                    spaced += ' ';
                    spaced += c;
                    spaced += ' ';
                } else {
                    spaced += c;
                }
            }
            l = spaced;
            return "blanks";
        }
        case 14: {
            const auto found = music_lines(lines);
            if (found.size() >= 2) {
                // Picks from all but the last entry, so i + 1 exists; the test for two lines also
                // keeps pick from getting zero. The two are neighbours among the music lines,
                // though other lines may lie between them.
                const auto i = static_cast<std::size_t>(rng.pick(static_cast<int>(found.size()) - 1));
                std::swap(lines[found[i]], lines[found[i + 1]]);
            }
            const char* empty = rng.percent(50) ? "" : "   ; only a comment";
            // The empty or comment line may go anywhere, even first or last. It holds no music but
            // shifts the line numbers in later messages.
            lines.insert(lines.begin() + rng.pick(static_cast<int>(lines.size()) + 1), empty);
            return "line-order";
        }
        default: {
            // A switch group that runs on past the reader's 160 characters.
            std::string group = "[";
            // The length counts the opening bracket but not the closing one, so the whole group is
            // 151 to 171 characters and always spans more than one read once it follows a voice
            // header and some music, or exceeds 159 by itself.
            make_line_length(group, static_cast<std::size_t>(rng.between(150, 170)));
            // Bars become commas, so the filler reads as one long list of switches, "[1 2 3
            // 4,5/6/7 1-,", with no bar line inside the brackets.
            for (char& c : group)
                if (c == '|') c = ',';
            insert_in_music(lines, rng, group + "]");
            return "long-group";
        }
    }
}

}  // namespace melodine::diffcheck
