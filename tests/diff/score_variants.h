// Clean changes to a generated score that reach the parts the generator
// leaves alone: letter notation, percussion mode, dot commands, instrument
// names and paths, a full text area, line endings.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "case_random.h"
#include "score_faults.h"

namespace melodine::diffcheck {

// .LINE5, and every degree outside the switches written as its letter in C,
// without its accidental (which only a digit takes).
inline void to_letters(Lines& lines, Rng& rng) {
    for (std::string& l : lines) {
        if (!is_music_line(l)) continue;
        const std::size_t bar = l.find('|');
        if (bar == std::string::npos) continue;
        std::string letters = l.substr(0, bar + 1);
        bool in_switch = false;
        for (std::size_t i = bar + 1; i < l.size(); ++i) {
            const char c = l[i];
            if (c == '[') in_switch = true;
            if (c == ']') in_switch = false;
            const bool degree = !in_switch && c >= '1' && c <= '7';
            const bool accidental = !in_switch && (c == '#' || c == '@' || c == '~');
            if (degree)
                letters += "CDEFGAB"[c - '1'];
            else if (!accidental)
                letters += c;
        }
        l = letters;
    }
    const char* command = rng.percent(80) ? ".LINE5" : ".line5 with a parameter";
    lines.insert(lines.begin() + rng.pick(static_cast<int>(header_end(lines)) + 1), command);
    // The key letter moves only through the key switch.
    static const char* const keys[] = {"[1=G]", "[1=D]", "[1=C>D]", "[1=F>@B]", "[1=A]", "[1=@E]"};
    const auto found = music_lines(lines);
    for (const std::size_t i : found)
        if (lines[i].starts_with("M1|") && rng.percent(30)) lines[i].insert(3, rng.one_of(keys));
}

inline const char* const kDrums[] = {"BDRUM", "SNARE", "TOM", "CYMBAL", "HIHAT"};

// Percussion mode from M1's first line, and the highest voices (up to five)
// on the drum channels 12 to 16 with a drum each.
inline void add_percussion(Lines& lines, int voices, Rng& rng) {
    const int drums = std::min(5, voices);
    std::vector<std::string> channels;
    for (int d = 0; d < drums; ++d) {
        const int voice = voices - d;
        const std::string header = "M" + std::to_string(voice) + "|";
        for (std::string& l : lines) {
            if (!l.starts_with(header)) continue;
            l.insert(header.size(), std::string("[INS=") + kDrums[d] + "]");
            break;
        }
        channels.push_back(".CHANNEL " + std::to_string(12 + d) + " " + std::to_string(voice));
    }
    for (std::string& l : lines) {
        if (!l.starts_with("M1|")) continue;
        l.insert(3, rng.percent(80) ? "[MODE=P]" : "[MODE=PERCUSSION,X=R]");
        break;
    }
    const std::size_t end = header_end(lines);
    lines.insert(lines.begin() + static_cast<long>(end), channels.begin(), channels.end());
}

// Valid dot commands among the generator's.
inline void add_header_commands(Lines& lines, int voices, Rng& rng) {
    static const char* const keys[] = {"D", "G", "#F", "@B", "@E", "A", "g", "C"};
    const int count = rng.between(1, 5);
    for (int i = 0; i < count; ++i) {
        std::string command;
        switch (rng.pick(6)) {
            case 0: command = ".TEMPO " + std::to_string(rng.between(45, 240)); break;
            case 1: command = ".TICK " + std::to_string(rng.between(20, 128)); break;
            case 2: command = std::string(".KEY ") + rng.one_of(keys); break;
            case 3:
                command = ".CHANNEL " + std::to_string(rng.between(1, 16));
                command += " " + std::to_string(rng.between(1, voices));
                if (rng.percent(30)) command += " " + std::to_string(rng.between(1, voices));
                break;
            case 4:
                command = ".COMPOSER " + std::string(static_cast<std::size_t>(rng.between(1, 140)), 'c');
                break;
            default: command = ".REMARK Second \x80\xfe remark"; break;
        }
        insert_in_header(lines, rng, command);
    }
}

// Enough texts to fill the header's text area and go on past it.
inline void fill_text_area(Lines& lines, Rng& rng) {
    const int count = rng.between(14, 24);
    Lines texts;
    for (int i = 0; i < count; ++i)
        texts.push_back(
            (i % 3 == 0   ? ".TITLE "
             : i % 3 == 1 ? ".COMPOSER "
                          : ".REMARK ") +
            std::string(static_cast<std::size_t>(rng.between(100, 150)), static_cast<char>('a' + i)));
    lines.insert(lines.begin(), texts.begin(), texts.end());
}

// Instrument names as scores write them: plain, in other letter case, with
// an extension, through a directory, with a drive, missing.
inline const char* const kInstrumentNames[] = {"PIANO",
                                               "ORGAN",
                                               "FLUTE",
                                               "BASS",
                                               "STRINGS",
                                               "BRASS",
                                               "HARPSI",
                                               "piano",
                                               "Flute.xyz",
                                               "NOSUCH",
                                               "SUB\\BASS",
                                               "SUB/BASS",
                                               "instruments/FLUTE",
                                               "instruments\\ORGAN",
                                               "C:PIANO",
                                               "SHORT",
                                               "PIANO.TMB",
                                               "VERYLONGNAME"};

inline void vary_instruments(Lines& lines, Rng& rng) {
    for (std::string& l : lines) {
        for (std::size_t at = l.find("INS="); at != std::string::npos; at = l.find("INS=", at + 4)) {
            const std::size_t end = l.find_first_of(",]", at);
            if (end == std::string::npos || !rng.percent(40)) continue;
            l.replace(at + 4, end - at - 4, rng.one_of(kInstrumentNames));
        }
    }
}

inline std::string join_lines(const Lines& lines, const std::string& ending, bool final_ending) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        text += lines[i];
        if (i + 1 < lines.size() || final_ending) text += ending;
    }
    return text;
}

}  // namespace melodine::diffcheck
