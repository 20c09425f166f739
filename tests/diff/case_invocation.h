// How a case runs its score: the file's name on disk and on the command line,
// the message level and other switches, /P with ORKPLAY, SOUND, and where the
// instrument files lie.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "case_random.h"
#include "diff_case.h"

namespace melodine::diffcheck {

// Instrument files by name (PIANO), with their bytes.
using Instruments = std::vector<std::pair<std::string, std::string>>;

// Everything a score of the examples or of the fuzz corpus may name: the
// examples' instruments in instruments/ and in the current directory, and
// beside them PIANO, ORGAN, a too short SHORT, TMB/ for SOUND=. and SUB/BASS.
inline void add_instrument_tree(DiffCase& c, const Instruments& examples) {
    for (const auto& [name, bytes] : examples) {
        c.add_file("instruments/" + name + ".TMB", bytes);
        c.add_file(name + ".TMB", bytes);
        c.add_file("TMB/" + name + ".TMB", bytes);
    }
    const std::string& some = examples.front().second;
    c.add_file("ORGAN.TMB", some + std::string(12, '\x11'));  // longer than needed: the rest is not read
    c.add_file("SHORT.TMB", some.substr(0, 51));
    c.add_file("SUB/BASS.TMB", examples.back().second);
}

// Where the instruments of a generated score are found, if at all. Adds
// a .TMBPATH line to `lines` when that is the way.
inline std::string place_instruments(DiffCase& c, std::vector<std::string>& lines,
                                     const Instruments& examples, Rng& rng) {
    const auto put = [&](const std::string& dir, bool lower) {
        for (const auto& [name, bytes] : examples) {
            std::string file = name + ".TMB";
            if (lower)
                for (char& ch : file) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
            c.add_file(dir + file, bytes);
        }
        c.add_file(dir + "SHORT.TMB", examples.front().second.substr(0, 51));
        c.add_file("SUB/BASS.TMB", examples.back().second);
    };
    switch (rng.pick(9)) {
        case 0: put("", false); return "instruments here";
        case 1:
            put("snd/TMB/", false);
            c.set_env("SOUND", rng.percent(50) ? "snd" : "  snd ");
            return "SOUND=snd";
        case 2:
            put("TMB/", false);
            c.set_env("SOUND", ".");
            return "SOUND=.";
        case 3:
        case 4: {
            static const char* const paths[] = {"instruments", "instruments/", "instruments\\",
                                                "./instruments", "INSTRUMENTS"};
            const std::string path = rng.one_of(paths);
            put("instruments/", false);
            lines.insert(lines.begin() + rng.pick(3), ".TMBPATH " + path);
            if (rng.percent(30)) c.set_env("SOUND", "snd");
            return ".TMBPATH " + path;
        }
        case 5: put("", true); return "lower-case instrument files";
        case 6:
            put("", false);
            c.set_env("SOUND", rng.percent(50) ? "   " : "");
            return "SOUND blank";
        case 7: c.set_env("SOUND", "nowhere"); return "SOUND=nowhere, no instruments";
        default: return "no instruments";
    }
}

// The message level and the other switches; no /P.
inline std::vector<std::string> level_switches(Rng& rng) {
    static const char* const levels[] = {"/M0", "/M0", "/M1", "/M2",  "/M2",  "/m2", "/M-1",
                                         "/M9", "/Mx", "/M",  "/M 2", "/M+1", "/m0"};
    std::vector<std::string> s;
    if (rng.percent(80)) s.emplace_back(rng.one_of(levels));
    if (rng.percent(8)) s.emplace_back(rng.percent(50) ? "/X" : "/");
    return s;
}

// The score `text` under a random name, run with random switches; /P only
// when `playable` (short music, so that the sound files stay small).
inline std::string add_invocation(DiffCase& c, const std::string& text, bool playable, Rng& rng) {
    struct Naming {
        const char* on_disk;
        const char* argument;
    };
    static const Naming names[] = {
        {"SONG.FTM", "song"},
        {"song.ftm", "SONG.FTM"},
        {"Song.Ftm", "song.txt"},
        {"sub/tune.ftm", "sub/tune"},
        {"sub/tune.ftm", "sub\\tune"},
        {"sub/TUNE.FTM", "./sub/tune"},
        {"longername9.ftm", "longername9"},
        {"a.ftm", "A"},
        {"x.b.ftm", "x.b"},
        {"song.ftm", "missing"},
    };
    static const Naming usual = {"song.ftm", "song"};
    const Naming& n = rng.percent(65) ? usual : rng.one_of(names);
    c.add_file(n.on_disk, text);
    std::vector<std::string> args = level_switches(rng);
    args.insert(args.begin() + rng.pick(static_cast<int>(args.size()) + 1), n.argument);
    std::string about = std::string(n.argument);
    if (playable && rng.percent(20)) {
        static const char* const drivers[] = {"none",    "out.wav", "out.wav",         "out.wav",
                                              "OUT.WAV", "bogus",   "missing/out.wav", "out.flac"};
        const std::string driver = rng.one_of(drivers);
        const char* play = rng.percent(80) ? "/P" : "/play";
        args.insert(args.begin() + rng.pick(static_cast<int>(args.size()) + 1), play);
        c.set_env("ORKPLAY", driver);
        about += " /P ORKPLAY=" + driver;
    }
    for (const auto& a : args)
        if (a.starts_with("/M") || a.starts_with("/m")) about += " " + a;
    c.args = std::move(args);
    // A module from an earlier run, which an error must leave as it was.
    if (rng.percent(4)) {
        std::string stem = n.on_disk;
        stem.resize(std::min(stem.size(), stem.rfind('.')));
        c.add_file(stem + (std::string(n.on_disk).ends_with(".ftm") ? ".ork" : ".ORK"), "an older module");
        about += ", older module";
    }
    if (rng.percent(2)) {
        c.add_file("%%ORK%%", "an older spill file");
        about += ", older spill file";
    }
    return about;
}

}  // namespace melodine::diffcheck
