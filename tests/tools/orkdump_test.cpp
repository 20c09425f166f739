// orkdump end to end: the real binary on hand-made modules (described in
// tests/data/modules/README.md) and on one compiled from a score.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace melodine::testing {
namespace {

namespace fs = std::filesystem;

const std::string kOrkdump = binary_path("tools/orkdump/orkdump");
// The trailing slash matters, because fixture names are appended to this as plain strings.
const std::string kModules = MELODINE_TEST_DATA "/modules/";
// Compared byte for byte in two places: on standard error with status 2 after a bad command line,
// and on standard output with status 0 after --help.
const std::string kUsage =
    "usage: orkdump [--events-only] [--json] FILE.ORK\n"
    "       orkdump --roll OUT.svg [--from SECONDS] [--to SECONDS] FILE.ORK\n";

// A temporary directory holding copies of the named fixtures.
struct Fixtures {
    TempDir dir{false};
    // copy_file throws if a fixture does not exist or if the target is already there, so a
    // misspelt name or one listed twice ends the test at once instead of letting orkdump run on a
    // missing file.
    explicit Fixtures(std::initializer_list<const char*> names) {
        for (const char* n : names) fs::copy_file(kModules + n, dir.file(n));
    }
    // Runs in the temporary directory, so tests pass bare file names. Messages then carry just
    // that name, as in "orkdump: damaged_stream.ork: ...", and can be compared exactly.
    RunResult orkdump(const std::vector<std::string>& args) const {
        return run_binary(kOrkdump, args, dir.path());
    }
};

// The offsets follow from the layout of the fixture. The title starts right behind the 40-byte
// header; "Tiny" and its closing zero take 5 bytes, so the composer is at 45. "Me" takes 3, which
// puts the remark at 48. The three remark characters and a zero lead to 52, and one 16-byte
// instrument leads to the music at 68. A text of another length in the fixture shifts the offsets
// behind it.
const std::string kHeaderEveryEvent =
    "header\n"
    "  magic              \"ORKA\"\n"
    "  version            0x0101\n"
    "  instrument offset  52\n"
    "  music offset       68\n"
    "  ticks per quarter  48\n"
    "  ticks per second   96\n"
    "  title offset       40\n"
    "  composer offset    45\n"
    "  remark offset      48\n"
    "  channels in use    1 2\n"
    "  instrument count   1\n"
    "  tempo              120\n";

// Seconds are ticks divided by the 96 ticks per second of the header: 48 gives 0.500, and 97 gives
// 1.0104, printed as 1.010. Events at the same tick stay in stream order, so they are not sorted
// by channel. The end of track belongs to no channel and shows a dash. Shared by the full listing
// and the --events-only test.
const std::string kEventsEveryEvent =
    "       0      0.000        1  program change 0\n"
    "       0      0.000        1  controller 103 value 1: mode percussion\n"
    "       0      0.000        1  controller 103 value 0: mode melody\n"
    "       0      0.000        2  controller 106 value 96: left side on\n"
    "       0      0.000        2  controller 106 value 0: right side off\n"
    "       0      0.000        1  note on 60 (C4) velocity 64\n"
    "       0      0.000        2  note on 67 (G4) velocity 127\n"
    "      48      0.500        1  note off 60 (C4)\n"
    "      48      0.500        1  controller 102 value 80: marker 80\n"
    "      97      1.010        2  note off 67 (G4)\n"
    "      97      1.010        2  controller 106 value 64: left side off\n"
    "      97      1.010        2  controller 106 value 32: right side on\n"
    "      97      1.010        -  end of track\n";

// Pins the whole listing as one string, so a changed space or heading in any section fails here.
// The remark holds a byte outside ASCII and a quote, and the listing has to escape both: the byte
// as \xE9, the quote with a backslash. JsonOfEveryPart reads the same fixture, so a change to the
// fixture has to be carried into both tests.
TEST(Orkdump, ListsEveryPartOfAModule) {
    Fixtures f{"every_event.ork"};
    const RunResult r = f.orkdump({"every_event.ork"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, kHeaderEveryEvent +
                         "\n"
                         "texts\n"
                         "  title     \"Tiny\"\n"
                         "  composer  \"Me\"\n"
                         "  remark    \"\\xE9t\\\"\"\n"
                         "\n"
                         "instruments\n"
                         "    0  21 D2 8F 00 F2 A3 44 5C 01 03 0D 00 00 00 00 00\n"
                         "       modulator: multiplier 1, total level 15, attack 15, decay 2, sustain 4, "
                         "release 4, waveform 1, key scale level 2, flags sustained\n"
                         "       carrier:   multiplier 2, total level 0, attack 10, decay 3, sustain 5, "
                         "release 12, waveform 3, key scale level 0, flags tremolo vibrato key-scale-rate\n"
                         "       feedback 6, connection 1 (additive)\n"
                         "\n"
                         "events\n"
                         "    tick    seconds  channel  event\n" +
                         kEventsEveryEvent);
}

// --events-only drops the header, texts and instruments, and also the "events" title and the
// column headings. What is left are bare lines that another program can read one by one.
TEST(Orkdump, EventsOnly) {
    Fixtures f{"every_event.ork"};
    const RunResult r = f.orkdump({"--events-only", "every_event.ork"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kEventsEveryEvent);
}

// The smallest module that is still whole. Offset 0 means that a part is absent, so the three
// texts and the instruments are listed as "none", while the music follows the 40-byte header
// directly. Even without notes there is one event, the end of track at tick 0.
TEST(Orkdump, ModuleWithOnlyTheEndOfTrack) {
    Fixtures f{"empty.ork"};
    const RunResult r = f.orkdump({"empty.ork"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "header\n"
              "  magic              \"ORKA\"\n"
              "  version            0x0101\n"
              "  instrument offset  0\n"
              "  music offset       40\n"
              "  ticks per quarter  48\n"
              "  ticks per second   96\n"
              "  title offset       0\n"
              "  composer offset    0\n"
              "  remark offset      0\n"
              "  channels in use    none\n"
              "  instrument count   0\n"
              "  tempo              120\n"
              "\n"
              "texts\n"
              "  title     none\n"
              "  composer  none\n"
              "  remark    none\n"
              "\n"
              "instruments\n"
              "  none\n"
              "\n"
              "events\n"
              "    tick    seconds  channel  event\n"
              "       0      0.000        -  end of track\n");
}

// Damage inside the music is a result of the listing, not a failure to list: the events before it
// are printed, the damage follows as the last line on standard output, and standard error stays
// empty. Status 1 still tells a script that the module is broken. The second event starts at music
// byte 4 and takes three bytes, so the cut event is reported at byte 7.
TEST(Orkdump, DamagedStreamIsListedUpToTheDamage) {
    Fixtures f{"damaged_stream.ork"};
    const RunResult r = f.orkdump({"--events-only", "damaged_stream.ork"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out,
              "       0      0.000        1  note on 60 (C4) velocity 64\n"
              "      48      0.500        1  note off 60 (C4)\n"
              "damaged: truncated event at music byte 7\n");
}

// The header is printed as found, including the bad title offset of 200 in a file of 44 bytes, so
// that the reader can see the value the complaint is about. No later section may be printed, as
// the offsets cannot be relied on.
TEST(Orkdump, OffsetBeyondTheEndStopsAfterTheHeader) {
    Fixtures f{"title_beyond_end.ork"};
    const RunResult r = f.orkdump({"title_beyond_end.ork"});
    EXPECT_EQ(r.status, 1);
    const std::string header_end = "  tempo              120\n";
    const std::size_t at = r.out.find(header_end);
    // Must stop here on failure: npos plus the length below would wrap round to a small number,
    // and substr would compare an unrelated piece of the output.
    ASSERT_NE(at, std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  title offset       200\n"), std::string::npos);
    // Comparing the complete rest after the tempo line also proves that no texts, instruments or
    // events were listed.
    EXPECT_EQ(r.out.substr(at + header_end.size()),
              "damaged: title offset 200 is past the end of the file (44 bytes)\n");
}

// A file that cannot be taken as a module at all is treated differently from a damaged one:
// nothing goes to standard output, and the reason is a single line on standard error.
TEST(Orkdump, WhatIsNoModuleIsOneLineOnStandardError) {
    TempDir dir(false);
    dir.write("notes.txt", "hello, this is text\n");
    dir.write("short.ork", "ORKA");
    // A directory can be opened for reading but not read, so it reaches a later failure than the
    // missing file and gets "cannot read" instead of "cannot open".
    fs::create_directory(dir.file("folder.ork"));
    const struct {
        const char* file;
        // The beginning that the error line must have. The first two cases leave the reason open,
        // while the last two spell out the line up to its newline.
        std::string start;
    } cases[] = {
        {"notes.txt", "orkdump: notes.txt: "},
        {"short.ork", "orkdump: short.ork: "},
        {"missing.ork", "orkdump: missing.ork: cannot open: No such file or directory\n"},
        {"folder.ork", "orkdump: folder.ork: cannot read: Is a directory\n"},
    };
    for (const auto& k : cases) {
        // Under --json a damaged module still gives a document with an "error" member. For these
        // files there must be no document either, hence the check in both modes.
        for (const char* mode : {"--events-only", "--json"}) {
            const RunResult r = run_binary(kOrkdump, {mode, k.file}, dir.path());
            EXPECT_EQ(r.status, 1) << k.file;
            EXPECT_EQ(r.out, "") << k.file;
            // rfind with position 0 looks at the very start and nowhere else, which makes it a
            // test for a prefix.
            EXPECT_EQ(r.err.rfind(k.start, 0), 0u) << r.err;
            // The first newline must be the last character, which means exactly one line. An empty
            // string would pass this as well, since size() - 1 then equals npos; the prefix check
            // before it rules that out.
            EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        }
    }
}

// A wrong command line gives status 2 and the usage text, unlike status 1 for a file that is
// missing or damaged, so a script can tell the two apart.
TEST(Orkdump, UsageErrors) {
    Fixtures f{"empty.ork"};
    // Besides missing and surplus arguments, these cover options that do not go together: --roll
    // with --json or --events-only, --roll given twice, and --from without --roll. Times must be
    // plain numbers that are not negative, so "x", "-1" and "2s" fail. A stretch from 2 to 2 is
    // empty and refused too. In the last case --to has no value behind it.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--bogus", "empty.ork"},
        {"empty.ork", "empty.ork"},
        {"--roll"},
        {"--roll", "out.svg"},
        {"--roll", "out.svg", "--json", "empty.ork"},
        {"--events-only", "--roll", "out.svg", "empty.ork"},
        {"--roll", "a.svg", "--roll", "b.svg", "empty.ork"},
        {"--from", "1", "empty.ork"},
        {"--roll", "out.svg", "--from", "x", "empty.ork"},
        {"--roll", "out.svg", "--from", "-1", "empty.ork"},
        {"--roll", "out.svg", "--to", "2s", "empty.ork"},
        {"--roll", "out.svg", "--from", "2", "--to", "2", "empty.ork"},
        {"--roll", "out.svg", "empty.ork", "--to"},
    };
    for (const auto& args : cases) {
        const RunResult r = f.orkdump(args);
        EXPECT_EQ(r.status, 2) << ::testing::PrintToString(args);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, kUsage);
    }
    // Several cases name out.svg, a.svg or b.svg together with a valid module. Finding the fixture
    // alone in the directory shows that the command line was refused before a picture was created.
    EXPECT_EQ(f.dir.entries(), std::vector<std::string>{"empty.ork"});
    const RunResult help = f.orkdump({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, kUsage);
}

// Just enough of a JSON parser to tell whether a document is well formed.
class JsonChecker {
public:
    // Keeps a reference to the text, not a copy, so the string has to outlive the checker. A
    // temporary works in JsonChecker("...").valid() because it lives until the end of that whole
    // expression.
    explicit JsonChecker(const std::string& text) : s_(text) {}
    // Accepts exactly one value with optional white space round it. The final comparison is what
    // rejects "{} x", where a complete value is followed by something else. Call it once per
    // object, since the position is not set back to the start.
    bool valid() {
        space();
        if (!value()) return false;
        space();
        return i_ == s_.size();
    }

private:
    // The first character decides which kind of value follows. Anything unknown goes to number(),
    // which fails without a digit; that is also how "[1,]" is rejected, as the ']' after the comma
    // is tried as a value. Nested objects and arrays come back here through members(), so the
    // recursion is as deep as the nesting.
    bool value() {
        if (i_ >= s_.size()) return false;
        switch (s_[i_]) {
            case '{': return members('}', true);
            case '[': return members(']', false);
            case '"': return string();
            case 't': return word("true");
            case 'f': return word("false");
            case 'n': return word("null");
            default: return number();
        }
    }
    // Parses an object or an array, starting on its opening bracket. They differ only in the
    // closing character and in the key with its colon before each value.
    bool members(char close, bool object) {
        ++i_;
        space();
        // An empty container is accepted here, before the loop, because the loop insists on a
        // member each time round. That is why a comma straight before the closing bracket fails.
        if (peek(close)) return ++i_, true;
        for (;;) {
            space();
            if (object) {
                if (!string()) return false;
                space();
                if (!peek(':')) return false;
                ++i_;
                space();
            }
            if (!value()) return false;
            space();
            if (peek(close)) return ++i_, true;
            if (!peek(',')) return false;
            ++i_;
        }
    }
    // Expects the opening quote at the current position and stops just behind the closing one.
    // Within the loop the position rests on the last character dealt with, and the loop's own
    // increment moves past it.
    bool string() {
        if (!peek('"')) return false;
        for (++i_; i_ < s_.size(); ++i_) {
            const unsigned char c = s_[i_];
            if (c == '"') return ++i_, true;
            if (c < 0x20 || c >= 0x80) return false;  // controls, and bytes that are no UTF-8 here
            // The escaped character is consumed together with its backslash, so the quote in \"
            // does not end the string.
            if (c == '\\') {
                if (++i_ >= s_.size()) return false;
                const char e = s_[i_];
                if (e == 'u') {
                    // Steps before looking, so it ends on the fourth hex digit and leaves the step
                    // past it to the outer loop. Too few digits, or the end of the text, fail.
                    for (int k = 0; k < 4; ++k)
                        if (++i_ >= s_.size() || !std::isxdigit(static_cast<unsigned char>(s_[i_])))
                            return false;
                } else if (std::string("\"\\/bfnrt").find(e) == std::string::npos) {
                    return false;
                }
            }
        }
        // The text ended before a closing quote.
        return false;
    }
    // An optional minus, digits, and an optional fraction. A leading zero must stand alone: "0.5"
    // passes, while "01" has two digits from the start and fails. Exponents are not taken: in
    // "1e5" the number ends after the 1, and the caller then trips over the "e".
    bool number() {
        if (peek('-')) ++i_;
        const bool zero = peek('0');
        const std::size_t start = i_;
        if (!digits() || (zero && i_ - start > 1)) return false;
        // The comma operator steps over the point first, then demands at least one digit, so "1."
        // fails.
        if (peek('.') && (++i_, !digits())) return false;
        return true;
    }
    bool digits() {
        const std::size_t start = i_;
        while (i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_]))) ++i_;
        return i_ > start;
    }
    // compare() takes at most what is left of the text, so a word cut off at the end is simply
    // unequal and nothing is read past it.
    bool word(const char* w) {
        const std::string ws = w;
        if (s_.compare(i_, ws.size(), ws) != 0) return false;
        i_ += ws.size();
        return true;
    }
    // False at the end of the text, which spares the callers a check of their own before they look
    // at the next character.
    bool peek(char c) const { return i_ < s_.size() && s_[i_] == c; }
    void space() {
        while (i_ < s_.size() && std::string(" \n\t\r").find(s_[i_]) != std::string::npos) ++i_;
    }
    const std::string& s_;
    // Index of the next unread character. A parsing method that returns true leaves it just past
    // what it accepted; after a false it may stand anywhere, and the whole parse is given up.
    std::size_t i_ = 0;
};

// Checks the checker itself, since a parser that accepted everything would make the
// well-formedness test below pass for any output.
TEST(JsonChecker, TellsWellFormedFromBroken) {
    EXPECT_TRUE(JsonChecker(R"({"a": [1, -2.5, "x\u00e9\"", true, null], "b": {}})").valid());
    // In order: an unclosed object, a missing colon, a comma before the bracket, a raw byte above
    // 0x7F, a raw line break in a string, a leading zero, text after the value, and a missing
    // comma.
    for (const char* bad : {"{", R"({"a" 1})", "[1,]", "\"\xE9\"", "\"a\nb\"", "01", "{} x", "[1 2]"})
        EXPECT_FALSE(JsonChecker(bad).valid()) << bad;
}

// The counterpart of ListsEveryPartOfAModule: the same module, with the complete document compared
// as text, so spacing and the order of members count as well.
TEST(Orkdump, JsonOfEveryPart) {
    Fixtures f{"every_event.ork"};
    const RunResult r = f.orkdump({"--json", "every_event.ork"});
    EXPECT_EQ(r.status, 0);
    // JSON spells out the four flags as booleans, including the unset ones, where the plain
    // listing names just those that are set.
    const std::string modulator =
        R"({"multiplier": 1, "total_level": 15, "attack": 15, "decay": 2, "sustain": 4, )"
        R"("release": 4, "waveform": 1, "key_scale_level": 2, "tremolo": false, )"
        R"("vibrato": false, "sustained": true, "key_scale_rate": false})";
    const std::string carrier =
        R"({"multiplier": 2, "total_level": 0, "attack": 10, "decay": 3, "sustain": 5, )"
        R"("release": 12, "waveform": 3, "key_scale_level": 0, "tremolo": true, )"
        R"("vibrato": true, "sustained": false, "key_scale_rate": true})";
    // Six decimals here against three in the plain listing.
    const std::string at0 = R"({"tick": 0, "seconds": 0.000000, )";
    const std::string at48 = R"({"tick": 48, "seconds": 0.500000, )";
    // 97 / 96 s = 1.0104166...
    const std::string at97 = R"({"tick": 97, "seconds": 1.010417, )";
    // One line of the event list: its time, then the rest of the object.
    const auto event = [](const std::string& at, const std::string& rest) {
        return "    " + at + rest + "\n";
    };
    // "offset" counts from the start of the music to the delay in front of each event. A step of
    // four bytes means the event has its own status byte; a step of three between controllers, as
    // from 7 to 10, means that the previous status still applies, and it is reported all the same.
    // Status 176 is 0xB0 on channel 1 and 177 on channel 2. Note offs keep status 144 or 145,
    // because they are stored as note ons with velocity 0. The last event has no comma after its
    // brace.
    const std::string events =
        event(at0, R"("offset": 0, "status": 192, "kind": "program_change", "channel": 1, "program": 0},)") +
        event(
            at0,
            R"("offset": 3, "status": 176, "kind": "controller", "channel": 1, "controller": 103, "value": 1, "mode": "percussion"},)") +
        event(
            at0,
            R"("offset": 7, "status": 176, "kind": "controller", "channel": 1, "controller": 103, "value": 0, "mode": "melody"},)") +
        event(
            at0,
            R"("offset": 10, "status": 177, "kind": "controller", "channel": 2, "controller": 106, "value": 96, "side": "left", "on": true},)") +
        event(
            at0,
            R"("offset": 14, "status": 177, "kind": "controller", "channel": 2, "controller": 106, "value": 0, "side": "right", "on": false},)") +
        event(
            at0,
            R"("offset": 17, "status": 144, "kind": "note_on", "channel": 1, "note": 60, "name": "C4", "velocity": 64},)") +
        event(
            at0,
            R"("offset": 21, "status": 145, "kind": "note_on", "channel": 2, "note": 67, "name": "G4", "velocity": 127},)") +
        event(
            at48,
            R"("offset": 25, "status": 144, "kind": "note_off", "channel": 1, "note": 60, "name": "C4", "velocity": 0},)") +
        event(
            at48,
            R"("offset": 29, "status": 176, "kind": "controller", "channel": 1, "controller": 102, "value": 80, "marker": 80},)") +
        event(
            at97,
            R"("offset": 33, "status": 145, "kind": "note_off", "channel": 2, "note": 67, "name": "G4", "velocity": 0},)") +
        event(
            at97,
            R"("offset": 37, "status": 177, "kind": "controller", "channel": 2, "controller": 106, "value": 64, "side": "left", "on": false},)") +
        event(
            at97,
            R"("offset": 41, "status": 177, "kind": "controller", "channel": 2, "controller": 106, "value": 32, "side": "right", "on": true},)") +
        event(at97, R"("offset": 44, "status": 255, "kind": "end_of_track"})");
    EXPECT_EQ(r.out,
              "{\n"
              R"(  "header": {"magic": "ORKA", "version": 257, "instrument_offset": 52, )"
              R"("music_offset": 68, "ticks_per_quarter": 48, "ticks_per_second": 96, )"
              R"("title_offset": 40, "composer_offset": 45, "remark_offset": 48, )"
              R"("channels_in_use": [1, 2], "instrument_count": 1, "tempo": 120},)"
              "\n"
              R"(  "texts": {"title": "Tiny", "composer": "Me", "remark": "\u00e9t\""},)"
              "\n"
              "  \"instruments\": [\n"
              R"(    {"index": 0, "bytes": [33, 210, 143, 0, 242, 163, 68, 92, 1, 3, 13, 0, 0, 0, 0, 0],)"
              "\n"
              "     \"modulator\": " +
                  modulator +
                  ",\n"
                  "     \"carrier\": " +
                  carrier +
                  ",\n"
                  "     \"feedback\": 6, \"connection\": 1}\n"
                  "  ],\n"
                  "  \"events\": [\n" +
                  events +
                  "  ],\n"
                  "  \"error\": null\n"
                  "}\n");
}

// Goes through whole and damaged modules, with and without --events-only. A document that breaks
// off at the damage, without its closing brackets, would fail here.
TEST(Orkdump, JsonIsWellFormedForEveryFixtureAndMode) {
    Fixtures f{"empty.ork", "every_event.ork", "damaged_stream.ork", "title_beyond_end.ork"};
    for (const char* name : {"empty.ork", "every_event.ork", "damaged_stream.ork", "title_beyond_end.ork"}) {
        for (bool events_only : {false, true}) {
            std::vector<std::string> args = {"--json", name};
            if (events_only) args.insert(args.begin(), "--events-only");
            const RunResult r = f.orkdump(args);
            EXPECT_TRUE(JsonChecker(r.out).valid()) << name << "\n" << r.out;
            // Whether a fixture is damaged is told from its name, so a new damaged one needs
            // "damaged" or "beyond" in its file name to be expected as such.
            const bool damaged = std::string(name).find("damaged") != std::string::npos ||
                                 std::string(name).find("beyond") != std::string::npos;
            EXPECT_EQ(r.status, damaged ? 1 : 0) << name;
            // True on both sides or false on both: a damaged module must lack the null error, and
            // a whole one must have it.
            EXPECT_EQ(r.out.find("\"error\": null") == std::string::npos, damaged) << name;
        }
    }
}

// The events read before the damage are kept, the list is closed without a trailing comma, and
// "error" holds the reason without the "damaged: " that the plain listing puts in front. With
// --events-only the header, texts and instruments are left out of the document.
TEST(Orkdump, JsonOfADamagedStreamCarriesTheError) {
    Fixtures f{"damaged_stream.ork"};
    const RunResult r = f.orkdump({"--events-only", "--json", "damaged_stream.ork"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(
        r.out,
        "{\n"
        "  \"events\": [\n"
        R"(    {"tick": 0, "seconds": 0.000000, "offset": 0, "status": 144, "kind": "note_on", "channel": 1, "note": 60, "name": "C4", "velocity": 64},)"
        "\n"
        R"(    {"tick": 48, "seconds": 0.500000, "offset": 4, "status": 144, "kind": "note_off", "channel": 1, "note": 60, "name": "C4", "velocity": 0})"
        "\n"
        "  ],\n"
        "  \"error\": \"truncated event at music byte 7\"\n"
        "}\n");
}

// Joins the compiler and orkdump, so the module is one that melodine wrote and not one made by
// hand.
TEST(Orkdump, ListsAModuleCompiledFromAScore) {
    TempDir dir(false);
    // The title is the one text, so it sits at 40, right behind the header. "Scale" and its
    // closing zero take 6 bytes, and with no instruments in between the music starts at 46.
    dir.write("SCALE.FTM", ".TITLE Scale\nM1|1 2 3 4|\n");
    const RunResult compiled = run_melodine({"SCALE", "/M0"}, dir.path());
    // Without a compiled module the listing would fail for a reason that has nothing to do with
    // orkdump, so the test stops and shows what the compiler said.
    ASSERT_EQ(compiled.status, 0) << compiled.out;
    const RunResult r = run_binary(kOrkdump, {"SCALE.ORK"}, dir.path());
    EXPECT_EQ(r.status, 0);
    // Quarters of 48 ticks at 96 ticks a second; C D E F at velocity 64,
    // each note ended just before the next starts.
    EXPECT_EQ(r.out,
              "header\n"
              "  magic              \"ORKA\"\n"
              "  version            0x0101\n"
              "  instrument offset  0\n"
              "  music offset       46\n"
              "  ticks per quarter  48\n"
              "  ticks per second   96\n"
              "  title offset       40\n"
              "  composer offset    0\n"
              "  remark offset      0\n"
              "  channels in use    1\n"
              "  instrument count   0\n"
              "  tempo              120\n"
              "\n"
              "texts\n"
              "  title     \"Scale\"\n"
              "  composer  none\n"
              "  remark    none\n"
              "\n"
              "instruments\n"
              "  none\n"
              "\n"
              "events\n"
              "    tick    seconds  channel  event\n"
              "       0      0.000        1  note on 60 (C4) velocity 64\n"
              "      48      0.500        1  note off 60 (C4)\n"
              "      48      0.500        1  note on 62 (D4) velocity 64\n"
              "      96      1.000        1  note off 62 (D4)\n"
              "      96      1.000        1  note on 64 (E4) velocity 64\n"
              "     144      1.500        1  note off 64 (E4)\n"
              "     144      1.500        1  note on 65 (F4) velocity 64\n"
              "     192      2.000        1  note off 65 (F4)\n"
              "     192      2.000        -  end of track\n");
}

// A picture rendered and read back as RGBA pixels.
struct Picture {
    unsigned width = 0, height = 0;
    // Four bytes a pixel, row after row from the top, with no padding between rows.
    std::vector<uint8_t> rgba;
    struct Colour {
        int r, g, b;
    };
    // Does no bounds check: the caller must have made sure of the size first. In a picture 248
    // wide, pixel (60, 112) starts at byte 4 * (112 * 248 + 60) = 111344. Alpha is left out of the
    // result.
    Colour at(unsigned x, unsigned y) const {
        const std::size_t i = 4 * (static_cast<std::size_t>(y) * width + x);
        return {rgba[i], rgba[i + 1], rgba[i + 2]};
    }
};

::testing::AssertionResult near(Picture::Colour got, Picture::Colour want, const char* where) {
    // Allows each colour channel to be off by 3 either way, so a wanted 120 accepts 117 to 123.
    // The picture passes through a renderer that rounds blended colours.
    auto close = [](int a, int b) { return a - b <= 3 && b - a <= 3; };
    if (close(got.r, want.r) && close(got.g, want.g) && close(got.b, want.b))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << where << ": got " << got.r << "," << got.g << "," << got.b
                                         << " want " << want.r << "," << want.g << "," << want.b;
}

// Judges the drawn picture, not the SVG source: orkdump writes the SVG, rsvg-convert turns it into
// a PNG, and png_pixels unpacks that to raw pixels. Each step reads the file of the one before,
// hence an ASSERT after each.
TEST(Orkdump, PianoRollShowsTheNotesOfBothChannels) {
    Fixtures f{"every_event.ork"};
    const RunResult r = f.orkdump({"--roll", "roll.svg", "every_event.ork"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    const RunResult png =
        run_binary("/usr/bin/rsvg-convert", {"-f", "png", "-o", "roll.png", "roll.svg"}, f.dir.path());
    ASSERT_EQ(png.status, 0) << "rsvg-convert (Debian package librsvg2-bin): " << png.err;
    const std::string pixels_tool = binary_path("tools/orkdump/png_pixels");
    ASSERT_TRUE(fs::exists(pixels_tool)) << "png_pixels is built only with libpng (libpng-dev)";
    const RunResult raw = run_binary(pixels_tool, {"roll.png", "roll.rgba"}, f.dir.path());
    ASSERT_EQ(raw.status, 0) << raw.err;
    Picture p;
    // png_pixels prints width and height on standard output, while the pixels go to the file named
    // as its second argument.
    std::istringstream(raw.out) >> p.width >> p.height;
    p.rgba = f.dir.read("roll.rgba");
    // Two legend entries of 84 px are wider than the 1.01 s plot: 56 + 168 +
    // 24 across; 12 rows of 8 px (C4 to B4) under 76 px, 60 below.
    ASSERT_EQ(p.width, 248u);
    ASSERT_EQ(p.height, 232u);
    // Guards the pixel reads below, since at() indexes without a check.
    ASSERT_EQ(p.rgba.size(), 4u * 248 * 232);

    std::size_t coloured = 0;
    for (unsigned y = 0; y < p.height; ++y)
        for (unsigned x = 0; x < p.width; ++x) {
            const Picture::Colour c = p.at(x, y);
            // One channel below 200 is enough. White and the light grey of the shaded rows, 238,
            // do not count, so a grid without notes stays low. The two note bars alone give about
            // 1200 pixels: 100 by 8 for G4 and 50 by 8 for C4.
            if (c.r < 200 || c.g < 200 || c.b < 200) ++coloured;
        }
    EXPECT_GT(coloured, 1000u) << "the picture is blank";

    // 100 px a second from x = 56. Channel 2's G4 (row 71 - 67 = 4, y 108
    // to 116) sounds from 0 to 97 ticks, x 56 to 157 (drawn a pixel short),
    // velocity 127: its own red, #d62728.
    EXPECT_TRUE(near(p.at(60, 112), {214, 39, 40}, "G4 start"));
    EXPECT_TRUE(near(p.at(150, 112), {214, 39, 40}, "G4 end"));
    EXPECT_TRUE(near(p.at(160, 112), {255, 255, 255}, "after G4"));
    // Channel 1's C4 (row 11, y 164 to 172) from 0 to 48 ticks, x 56 to
    // 106, velocity 64: #1f77b4 at opacity 0.2 + 0.8 * 64 / 127 = 0.603 on
    // white: 255 - (255 - c) * 0.603.
    EXPECT_TRUE(near(p.at(80, 168), {120, 173, 210}, "C4"));
    EXPECT_TRUE(near(p.at(110, 168), {255, 255, 255}, "after C4"));
    // D#4's row (y 140 to 148) is a black key's: shaded.
    EXPECT_TRUE(near(p.at(80, 144), {238, 238, 238}, "D#4 row"));
    // The marker at tick 48 (x 106) flies a red flag from y 42 to 52.
    EXPECT_TRUE(near(p.at(120, 44), {204, 0, 0}, "marker flag"));
    // Left of the marker line at x 106: the flag must point to the right, towards later times.
    EXPECT_TRUE(near(p.at(100, 44), {255, 255, 255}, "before the flag"));
}

// A damaged module gives status 1 and a message, yet the picture is written to its end with the
// note read before the damage. The message goes to standard error here, with the file name in
// front, whereas the plain listing puts the damage on standard output.
TEST(Orkdump, PianoRollOfADamagedModuleStillDrawsWhatWasRead) {
    Fixtures f{"damaged_stream.ork"};
    const RunResult r = f.orkdump({"--roll", "roll.svg", "damaged_stream.ork"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "orkdump: damaged_stream.ork: damaged: truncated event at music byte 7\n");
    const std::vector<uint8_t> svg = f.dir.read("roll.svg");
    const std::string text(svg.begin(), svg.end());
    EXPECT_NE(text.find("<title>channel 1 C4 velocity 64</title>"), std::string::npos);
    EXPECT_NE(text.find("</svg>"), std::string::npos);
}

TEST(Orkdump, PianoRollOfAStretch) {
    Fixtures f{"every_event.ork"};
    // 0.5 s to 1 s are ticks 48 to 96: channel 1's C4 has ended at 48.
    const RunResult r = f.orkdump({"--roll", "part.svg", "--from", "0.5", "--to", "1", "every_event.ork"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<uint8_t> svg = f.dir.read("part.svg");
    const std::string text(svg.begin(), svg.end());
    // A note that ends exactly where the stretch begins is left out. The velocity is missing from
    // the search text on purpose of breadth: a C4 of any velocity on channel 1 would be found.
    EXPECT_EQ(text.find("<title>channel 1 C4"), std::string::npos);
    // G4 sounds from tick 0 to 97, so it starts before the stretch and ends after it. Overlapping
    // is enough to be drawn.
    EXPECT_NE(text.find("<title>channel 2 G4 velocity 127</title>"), std::string::npos);
}

// Missing folders are not created. The command line itself is valid, so the status is 1 and the
// usage text stays away.
TEST(Orkdump, PianoRollThatCannotBeWritten) {
    Fixtures f{"empty.ork"};
    const RunResult r = f.orkdump({"--roll", "no/such/dir/roll.svg", "empty.ork"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "orkdump: no/such/dir/roll.svg: cannot create: No such file or directory\n");
}

}  // namespace
}  // namespace melodine::testing
