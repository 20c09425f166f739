// The text form of instrument files: register sets read by hand into their
// fields, every kind of wrong line, and the round trip over the bundled
// and the General MIDI instruments.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "instrument/instrument_text.h"
#include "support/file_text.h"
#include "support/instrument_files.h"

namespace instrument {
namespace {

namespace fs = std::filesystem;
using melodine::testing::file_bytes;
using melodine::testing::instrument_files;

// Checks the conversion between an InstrumentFile (header, register set, tail) and its text form
// in both directions. Cases start as register bytes, which file_of joins to a name;
// instrument_text turns them into text, and the result is compared either as a key-to-value map
// through values_of or as the exact string. The tests of wrong input take the piano's good text,
// swap one line through piano_with and compare the parser's messages and line numbers.
// Single-field edits, the instruments on disk and the smallest file size follow. The tests share
// no state: each builds its own InstrumentFile.
InstrumentFile file_of(std::string_view name, const RegisterSet& set) {
    InstrumentFile f;
    std::copy(name.begin(), name.end(), f.header.begin());
    f.set = set;
    return f;
}

// "key = value" of every line, comments and blank lines left out.
std::map<std::string, std::string> values_of(const std::string& text) {
    // A map drops the order of the lines and keeps the last value of a repeated key, so order and
    // layout are left to the test of the whole text.
    std::map<std::string, std::string> out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t nl = text.find('\n', pos);
        // On a last line without a newline nl is npos; nl - pos is then larger than what is left,
        // and substr stops at the end of the text.
        std::string line = text.substr(pos, nl - pos);
        pos = nl == std::string::npos ? text.size() : nl + 1;
        // The cut comes at the first " #" even inside quotes, so a name in the hand cases must not
        // contain a space followed by '#'. For "feedback = 3      # 0 to 7, 0 none" the cut leaves
        // padding, which the next loop strips down to "feedback = 3".
        if (const std::size_t hash = line.find(" #"); hash != std::string::npos) line.resize(hash);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        const std::size_t eq = line.find(" = ");
        if (line.empty() || line[0] == '#' || eq == std::string::npos) continue;
        // Skips the three characters of " = ". Quotes and escapes stay in the value, which is why
        // the expected names are written with theirs.
        out[line.substr(0, eq)] = line.substr(eq + 3);
    }
    return out;
}

// One operator's twelve, in the order of the text form.
std::map<std::string, std::string> op(const std::string& prefix, std::initializer_list<const char*> v) {
    // Values are matched to these names by position alone, so the lists passed to op must follow
    // this order: the flags come last, as envelope, key_scale_rate, vibrato, tremolo, which is not
    // their bit order in the register.
    static const char* const names[] = {"multiple", "total_level",    "key_scale_level", "attack",
                                        "decay",    "sustain",        "release",         "waveform",
                                        "envelope", "key_scale_rate", "vibrato",         "tremolo"};
    std::map<std::string, std::string> out;
    std::size_t i = 0;
    // The index is not checked against the table: a list may hold twelve values at most, and a
    // shorter one leaves keys out, so the comparison with the written text fails.
    for (const char* value : v) out[prefix + "." + names[i++]] = value;
    return out;
}

// One row of the table: the bytes to write out and the complete set of lines they must give.
// `what` only labels a failure.
struct HandCase {
    const char* what;
    InstrumentFile file;
    std::map<std::string, std::string> expected;
};

// Joins the lines of the whole instrument with those of both operators. insert keeps the first
// value of a repeated key; the "modulator." and "carrier." prefixes keep the parts from colliding.
std::map<std::string, std::string> merged(std::initializer_list<std::map<std::string, std::string>> parts) {
    std::map<std::string, std::string> out;
    for (const auto& p : parts) out.insert(p.begin(), p.end());
    return out;
}

// An instrument with something in every place that the named fields do not cover, shared by the
// hand cases and the assignment test. Both rely on the exact values: 0x07 at byte 8 is waveform 3
// plus the bit 04, and 0x32 at byte 10 is 0x30 plus feedback 1 shifted left by one.
InstrumentFile with_kept_bytes() {
    // A bank import's header (name, "OP2" at 32, bank position 5), OPL3
    // bits in 0xE0 and 0xC0, a byte in the last spare, two bytes after.
    InstrumentFile f =
        file_of("Bell", {0x01, 0x01, 0x00, 0x00, 0xF0, 0xF0, 0x00, 0x00, 0x07, 0x00, 0x32, 0, 0, 0, 0, 0xAA});
    // These four bytes sit beyond the name and its zeros, so they cannot be written as part of the
    // name; the text must carry them in a "header" line, as 32: 4F 50 32 05.
    f.header[32] = 'O', f.header[33] = 'P', f.header[34] = '2', f.header[35] = 5;
    f.tail = {0x01, 0x02};
    return f;
}

// Bytes 0 to 9 are pairs, modulator then carrier, and byte 10 serves both. Worked for the piano:
// 0x50 is 01 010000, key scale level 1 and total level 16; 0xF3 is attack 15, decay 3; 0x54 is
// sustain 5, release 4; 0x06 is 011 0, feedback 3 and fm. In the flag byte 0x80 is tremolo, 0x40
// vibrato, 0x20 sustained, 0x10 key scale rate, and the low four bits are the multiple.
std::vector<HandCase> hand_cases() {
    return {
        // examples/instruments/PIANO.TMB: 0x20 01/01, 0x40 50/00, 0x60 F3/F4,
        // 0x80 54/24, 0xE0 00/00, 0xC0 06 (feedback 3, frequency modulation).
        {"piano", file_of("Piano", {0x01, 0x01, 0x50, 0x00, 0xF3, 0xF4, 0x54, 0x24, 0x00, 0x00, 0x06}),
         merged(
             {{{"name", "\"Piano\""}, {"feedback", "3"}, {"connection", "fm"}},
              op("modulator", {"1", "16", "1", "15", "3", "5", "4", "sine", "percussive", "no", "no", "no"}),
              op("carrier", {"1", "0", "0", "15", "4", "2", "4", "sine", "percussive", "no", "no", "no"})})},
        // Every flag of the modulator set (F2: tremolo, vibrato, sustained,
        // key scale rate, multiple 2); the carrier AF: tremolo, sustained,
        // multiple 15. Levels FF (3, 63) and 81 (2, 1); rates 0F/5A, levels
        // and releases F0/3C; half-sine and abs-sine; C0 0F: feedback 7, additive.
        {"every flag, additive",
         file_of("All", {0xF2, 0xAF, 0xFF, 0x81, 0x0F, 0x5A, 0xF0, 0x3C, 0x01, 0x02, 0x0F}),
         merged({{{"name", "\"All\""}, {"feedback", "7"}, {"connection", "additive"}},
                 op("modulator",
                    {"2", "63", "3", "0", "15", "15", "0", "half-sine", "sustained", "yes", "yes", "yes"}),
                 op("carrier",
                    {"15", "1", "2", "5", "10", "3", "12", "abs-sine", "sustained", "no", "no", "yes"})})},
        // Vibrato alone (40), key scale rate alone (10), both multiple 0
        // (a half); quarter-sine; C0 01:
        // no feedback, additive. The name is quoted with its escapes.
        {"quarter-sine, one flag each",
         file_of("Say \"hi\"\\\x01", {0x40, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x01}),
         merged(
             {{{"name", R"("Say \"hi\"\\\x01")"}, {"feedback", "0"}, {"connection", "additive"}},
              op("modulator",
                 {"0", "0", "0", "0", "0", "0", "0", "quarter-sine", "percussive", "no", "yes", "no"}),
              op("carrier", {"0", "0", "0", "0", "0", "0", "0", "sine", "percussive", "yes", "no", "no"})})},
        // Bytes no field names: E0 07 is quarter-sine and the spare bit 04;
        // C0 32 is feedback 1 and the spare bits 30; byte 15 AA.
        {"kept bytes", with_kept_bytes(),
         merged(
             {{{"name", "\"Bell\""},
               {"header", "32: 4F 50 32 05"},
               {"spare", "8:04 10:30 15:AA"},
               {"tail", "01 02"},
               {"feedback", "1"},
               {"connection", "fm"}},
              op("modulator",
                 {"1", "0", "0", "15", "0", "0", "0", "quarter-sine", "percussive", "no", "no", "no"}),
              op("carrier", {"1", "0", "0", "15", "0", "0", "0", "sine", "percussive", "no", "no", "no"})})},
    };
}

TEST(InstrumentText, FieldsReadByHandFromTheBytes) {
    for (const HandCase& c : hand_cases()) {
        const std::string text = instrument_text(c.file);
        // Whole maps are compared, so a line too many fails as well as a missing one: the piano
        // must not print a "header", "spare" or "tail" line, since it has nothing to put there.
        EXPECT_EQ(values_of(text), c.expected) << c.what << "\n" << text;
        InstrumentFile back;
        const std::vector<TextError> errors = parse_instrument_text(text, back);
        EXPECT_TRUE(errors.empty()) << c.what << ": " << (errors.empty() ? "" : errors[0].message);
        // The bytes are compared rather than the fields, so a lost spare bit or tail byte shows
        // even though no named field would differ.
        EXPECT_EQ(file_bytes(back), file_bytes(c.file)) << c.what;
        // Writing the parsed file again must give the same text, so repeated conversions do not
        // drift.
        EXPECT_EQ(instrument_text(back), text) << c.what;
    }
}

TEST(InstrumentText, TheWholeTextOfThePiano) {
    const InstrumentFile piano =
        file_of("Piano", {0x01, 0x01, 0x50, 0x00, 0xF3, 0xF4, 0x54, 0x24, 0x00, 0x00, 0x06});
    // Fixes what values_of throws away: the order of the fields, the blank lines between the
    // groups, the range comments and their common column. The line numbers expected by the
    // wrong-line tests rest on this layout of 30 lines.
    EXPECT_EQ(instrument_text(piano),
              "# An instrument of MELODINE, one field a line (melo instrument make turns it into a .TMB).\n"
              "name = \"Piano\"\n"
              "feedback = 3                        # 0 to 7, 0 none\n"
              "connection = fm                     # fm or additive\n"
              "\n"
              "modulator.multiple = 1              # 0 to 15, 0 is a half\n"
              "modulator.total_level = 16          # 0 to 63, 0 loudest\n"
              "modulator.key_scale_level = 1       # 0 to 3\n"
              "modulator.attack = 15               # 0 to 15, 15 fastest\n"
              "modulator.decay = 3                 # 0 to 15, 15 fastest\n"
              "modulator.sustain = 5               # 0 to 15, 0 loudest\n"
              "modulator.release = 4               # 0 to 15, 15 fastest\n"
              "modulator.waveform = sine           # sine, half-sine, abs-sine or quarter-sine\n"
              "modulator.envelope = percussive     # percussive or sustained\n"
              "modulator.key_scale_rate = no       # no or yes\n"
              "modulator.vibrato = no              # no or yes\n"
              "modulator.tremolo = no              # no or yes\n"
              "\n"
              "carrier.multiple = 1                # 0 to 15, 0 is a half\n"
              "carrier.total_level = 0             # 0 to 63, 0 loudest\n"
              "carrier.key_scale_level = 0         # 0 to 3\n"
              "carrier.attack = 15                 # 0 to 15, 15 fastest\n"
              "carrier.decay = 4                   # 0 to 15, 15 fastest\n"
              "carrier.sustain = 2                 # 0 to 15, 0 loudest\n"
              "carrier.release = 4                 # 0 to 15, 15 fastest\n"
              "carrier.waveform = sine             # sine, half-sine, abs-sine or quarter-sine\n"
              "carrier.envelope = percussive       # percussive or sustained\n"
              "carrier.key_scale_rate = no         # no or yes\n"
              "carrier.vibrato = no                # no or yes\n"
              "carrier.tremolo = no                # no or yes\n");
}

// The piano's text with one line replaced (or, with an empty `line`, removed).
std::string piano_with(const std::string& key, const std::string& line) {
    const InstrumentFile piano =
        file_of("Piano", {0x01, 0x01, 0x50, 0x00, 0xF3, 0xF4, 0x54, 0x24, 0x00, 0x00, 0x06});
    std::string text = instrument_text(piano);
    // The newline in front ties the key to the start of a line and the space behind it to its full
    // length. The first line has no newline before it, so the heading cannot be replaced.
    const std::size_t at = text.find("\n" + key + " ");
    // An ASSERT returns without a value and so cannot be used in a function that returns a string;
    // EXPECT reports the unknown key instead.
    EXPECT_NE(at, std::string::npos) << key;
    const std::size_t end = text.find('\n', at + 1);
    // The newlines on both sides stay. An empty `line` therefore leaves a blank line and later
    // line numbers hold, while a replacement with a '\n' inside pushes them down by one.
    return text.replace(at + 1, end - at - 1, line);
}

TEST(InstrumentText, WrongLinesNameTheFieldItsRangeAndTheLine) {
    // Line 1 is the heading comment, 2 the name, 3 feedback, 4 connection,
    // 6 to 17 the modulator's, 19 to 30 the carrier's.
    struct Case {
        // `key` picks the line of the piano's text to replace and `line` is what goes there; they
        // name different fields in the row that gives carrier.attack twice.
        std::string key, line;
        uint32_t at;
        std::string message;
    };
    const Case cases[] = {
        {"carrier.attack", "carrier.attack = 16", 22, "carrier.attack = 16: out of range, 0 to 15"},
        {"carrier.attack", "carrier.attack = -1", 22, "carrier.attack = -1: out of range, 0 to 15"},
        {"carrier.attack", "carrier.attack = fast", 22, "carrier.attack = fast: not a number; 0 to 15"},
        {"carrier.attack", "carrier.attack = 99999999999", 22,
         "carrier.attack = 99999999999: out of range, 0 to 15"},
        {"feedback", "feedback = 8", 3, "feedback = 8: out of range, 0 to 7"},
        {"modulator.total_level", "modulator.total_level = 64", 7,
         "modulator.total_level = 64: out of range, 0 to 63"},
        {"modulator.key_scale_level", "modulator.key_scale_level = 4", 8,
         "modulator.key_scale_level = 4: out of range, 0 to 3"},
        {"modulator.waveform", "modulator.waveform = square", 13,
         "modulator.waveform = square: not one of sine, half-sine, abs-sine or quarter-sine"},
        {"carrier.envelope", "carrier.envelope = held", 27,
         "carrier.envelope = held: not one of percussive or sustained"},
        {"carrier.vibrato", "carrier.vibrato = 1", 29, "carrier.vibrato = 1: not one of no or yes"},
        {"connection", "connection = serial", 4, "connection = serial: not one of fm or additive"},
        {"carrier.decay", "carrier.decy = 4", 23, "carrier.decy: no such field"},
        {"carrier.decay", "carrier.decay 4", 23, "expected FIELD = VALUE, found \"carrier.decay 4\""},
        {"carrier.decay", "carrier.attack = 3", 23, "carrier.attack: given twice (first on line 22)"},
        {"name", "name = \"Piano", 2, "name: the closing quote is missing"},
        {"name", R"(name = "\q")", 2, R"(name: an escape is \", \\ or \x and two hex digits)"},
        {"name", "name = \"" + std::string(37, 'x') + "\"", 2,
         "name: the name has 37 bytes; 36 fit in the header"},
        {"name", "name = \"Piano\"\nspare = 0:01", 3,
         "spare = 0:01: BYTE:HEX pairs of bits that no field holds"},
        {"name", "name = \"Piano\"\nheader = 34: 01 02 03", 3,
         "header = 34: 01 02 03: an offset, ':' and hex bytes within the 36 bytes of the header"},
        {"name", "name = \"Piano\"\ntail = 1", 3, "tail: hex bytes, such as 00 1F"},
    };
    for (const Case& c : cases) {
        InstrumentFile f;
        const std::vector<TextError> errors = parse_instrument_text(piano_with(c.key, c.line), f);
        // A line that no longer gives its field also leaves it missing.
        ASSERT_FALSE(errors.empty()) << c.line;
        EXPECT_EQ(errors[0].line, c.at) << c.line;
        EXPECT_EQ(errors[0].message, c.message);
        // Only the misspelt and the malformed carrier.decay rows and the doubled attack lose a
        // field, and its range is 0 to 15. A new row that drops a field with another range would
        // need its own text here.
        for (std::size_t i = 1; i < errors.size(); ++i)
            EXPECT_EQ(errors[i].message, c.key + ": missing (0 to 15)") << c.line;
    }
}

TEST(InstrumentText, MissingFieldsAndANameThatMeetsTheKeptBytes) {
    InstrumentFile f;
    std::vector<TextError> errors = parse_instrument_text(piano_with("carrier.sustain", "# gone"), f);
    ASSERT_EQ(errors.size(), 1u);
    // Lines count from 1, so 0 marks an error of the whole text, which has no line to point at.
    EXPECT_EQ(errors[0].line, 0u);
    EXPECT_EQ(errors[0].message, "carrier.sustain: missing (0 to 15)");
    // Every error at once, the line's before the whole text's.
    errors = parse_instrument_text("feedback = 9\n", f);
    // The two checked below, then connection, then twelve fields for each of the two operators: 27
    // in all. The refused feedback counts as given and is not reported missing too.
    ASSERT_EQ(errors.size(), 2u + 1 + 24);
    EXPECT_EQ(errors[0].message, "feedback = 9: out of range, 0 to 7");
    EXPECT_EQ(errors[1].message, "name: missing");
    // With bytes kept from offset 32, the name has 31 bytes and its zero.
    errors = parse_instrument_text(
        piano_with("feedback", "header = 32: 4F\nfeedback = 3") + "name = \"" + std::string(32, 'x') + "\"\n",
        f);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors[0].message, "name: given twice (first on line 2)");
    // The name stands before the header line here, yet the kept byte still limits it, so the
    // length can only be judged once all lines are read.
    errors = parse_instrument_text(
        piano_with("name", "name = \"" + std::string(32, 'x') + "\"\nheader = 32: 4F"), f);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].message,
              "name: the name has 32 bytes; 31 fit in the header before the bytes kept there");
    EXPECT_TRUE(parse_instrument_text(
                    piano_with("name", "name = \"" + std::string(31, 'x') + "\"\nheader = 32: 4F"), f)
                    .empty());
    // The longest name that fits, 31 bytes, fills offsets 0 to 30; the zero at 31 ends it before
    // the kept byte at 32.
    EXPECT_EQ(f.header[30], 'x');
    EXPECT_EQ(f.header[31], 0);
    EXPECT_EQ(f.header[32], 0x4F);
}

TEST(InstrumentText, CommentsBlanksAndSpacingAreFree) {
    // Packs the free forms into one text: indentation, no spaces around '=', a ';' comment with an
    // apostrophe, blank lines and a '#' line. The commented name at the end would be reported as
    // given twice if it were read.
    const std::string text =
        piano_with("feedback", "  feedback=3   ; the hammer's edge\n\n# more\n") + "# name = \"Not this\"\n";
    InstrumentFile f;
    ASSERT_TRUE(parse_instrument_text(text, f).empty());
    EXPECT_EQ(header_name(f), "Piano");
    // Feedback 3 shifted left by one with the connection bit clear, so the value was read without
    // its comment.
    EXPECT_EQ(f.set[10], 0x06);
    // A '#' inside the quoted name is part of it.
    ASSERT_TRUE(parse_instrument_text(piano_with("name", "name = \"No. #1\" # a comment"), f).empty());
    EXPECT_EQ(header_name(f), "No. #1");
}

TEST(InstrumentText, AssignmentsChangeOneFieldAndKeepTheRest) {
    InstrumentFile f = with_kept_bytes();
    std::string error;
    ASSERT_TRUE(apply_assignment(f, "carrier.attack", "12", error)) << error;
    ASSERT_TRUE(apply_assignment(f, "feedback", "5", error)) << error;
    ASSERT_TRUE(apply_assignment(f, "modulator.waveform", "half-sine", error)) << error;
    // Here the value is the bare name, without the quotes the text form needs.
    ASSERT_TRUE(apply_assignment(f, "name", "Big Bell", error)) << error;
    // Each byte below holds two things, and only the assigned one may change: 0xF0 becomes 0xC0,
    // 0x32 becomes 0x30 + (5 << 1) = 0x3A, and 0x07 becomes 0x04 + 1 = 0x05.
    EXPECT_EQ(f.set[5], 0xC0);   // attack 12, decay 0
    EXPECT_EQ(f.set[10], 0x3A);  // spare 30 kept, feedback 5, fm
    EXPECT_EQ(f.set[8], 0x05);   // spare 04 kept, half-sine
    EXPECT_EQ(header_name(f), "Big Bell");
    // A new name must rewrite only its own part of the header and leave the bytes from offset 32
    // in place.
    EXPECT_EQ(f.header[32], 'O');
    EXPECT_FALSE(apply_assignment(f, "carrier.attack", "16", error));
    EXPECT_EQ(error, "carrier.attack = 16: out of range, 0 to 15");
    // "spare" is a valid line of the text form but not a field that can be assigned.
    EXPECT_FALSE(apply_assignment(f, "spare", "0:01", error));
    EXPECT_EQ(error, "spare: no such field");
}

TEST(InstrumentText, EveryBundledAndGeneralMidiInstrumentGoesBothWays) {
    const std::vector<fs::path> bundled =
        instrument_files(fs::path(MELODINE_SOURCE_DIR) / "examples/instruments");
    const std::vector<fs::path> gm = instrument_files(fs::path(MELODINE_BINARY_DIR) / "instruments/gm");
    // Exact counts keep an empty or half-filled folder from passing, as the loop would then check
    // little or nothing. Adding or removing an instrument means changing the number.
    ASSERT_EQ(bundled.size(), 12u);
    ASSERT_EQ(gm.size(), 175u) << "make the General MIDI set: scripts/gm-bank.sh " << MELODINE_BINARY_DIR;
    std::vector<fs::path> all = bundled;
    all.insert(all.end(), gm.begin(), gm.end());
    for (const fs::path& path : all) {
        const std::vector<uint8_t> bytes = file_bytes(path);
        InstrumentFile f;
        std::string error;
        ASSERT_TRUE(read_instrument_file(bytes, f, error)) << path << ": " << error;
        const std::string text = instrument_text(f);
        InstrumentFile back;
        ASSERT_TRUE(parse_instrument_text(text, back).empty()) << path;
        // Compared with the bytes read from disk, not with a rewritten copy, so anything the
        // reader dropped would show as well.
        EXPECT_EQ(file_bytes(back), bytes) << path;
        EXPECT_EQ(instrument_text(back), text) << path;
    }
}

TEST(InstrumentFile, TooShortAFileIsRefused) {
    InstrumentFile f;
    std::string error;
    // The 36 bytes of the header and the 16 of the register set make 52; one byte less cannot fill
    // the set, and exactly 52 leaves an empty tail.
    EXPECT_FALSE(read_instrument_file(std::vector<uint8_t>(51), f, error));
    EXPECT_EQ(error, "holds 51 bytes; an instrument file has at least 52");
    EXPECT_TRUE(read_instrument_file(std::vector<uint8_t>(52), f, error));
    EXPECT_TRUE(f.tail.empty());
}

}  // namespace
}  // namespace instrument
