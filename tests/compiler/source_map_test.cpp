// The score's lines as the reader takes them, tied back to the file.
#include "compiler/source_map.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "compiler/read/reader.h"
#include "compiler/score_places.h"
#include "platform/memory_files.h"
#include "support/test_job.h"

namespace melodine::testing {
namespace {

TEST(SourceMap, NormalisesWithEveryBytesPlace) {
    // m2 : 1 2  3 - ; first phrase  ->  voice 2, "1 2 3-"
    const NormalisedText n = normalise_with_offsets("m2 : 1 2  3 - ; first phrase");
    EXPECT_EQ(n.voice, 1);
    EXPECT_EQ(n.header, "m2");
    EXPECT_EQ(n.text, "1 2 3-");
    EXPECT_EQ(n.offsets, (std::vector<uint8_t>{5, 6, 7, 8, 10, 12}));
    const NormalisedText dot = normalise_with_offsets(".TITLE  Act 1: Dawn ; x");
    EXPECT_EQ(dot.voice, -1);
    EXPECT_EQ(dot.text, ".TITLE Act 1: Dawn");
    const NormalisedText bracket = normalise_with_offsets("M1|[INS=C:PIANO] 1 : 2");
    EXPECT_EQ(bracket.text, "[INS=C:PIANO] 1|2");
    for (const char* bad : {"M1 1 2 3", "M17|1", "M-1|1"})
        EXPECT_TRUE(normalise_with_offsets(bad).header_error) << bad;
}

TEST(SourceMap, ReadsInPiecesOf159Bytes) {
    const std::string l158(158, '1'), l159(159, '2'), l400(400, '3');
    const std::string score = l158 + "\n" + l159 + "\n" + l400 + "\r\nM1|1\r\n\x1a" + "M1|after the end\n";
    const SourceMap map(score);
    struct Expected {
        std::size_t length;
        uint32_t file_line, first_column;
        bool cut;
    };
    const Expected expected[] = {
        {158, 1, 1, false},                                            // whole with its line feed
        {159, 2, 1, false},                                            // the line feed is not part of it...
        {0, 2, 160, false},                                            // ...but a read of its own
        {159, 3, 1, true},  {159, 3, 160, true}, {82, 3, 319, false},  // 400 bytes in three reads
        {4, 4, 1, false},  // CR LF ends a line; Ctrl-Z ends the file
    };
    ASSERT_EQ(map.line_count(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const SourceLine l = *map.line(static_cast<uint32_t>(i + 1));
        EXPECT_EQ(l.raw.size(), expected[i].length) << i;
        EXPECT_EQ(l.file_line, expected[i].file_line) << i;
        EXPECT_EQ(l.first_column, expected[i].first_column) << i;
        EXPECT_EQ(l.cut, expected[i].cut) << i;
    }
    EXPECT_EQ(map.normalised(7).text, "1");
    EXPECT_EQ(map.stored_column(7, "1", 0), 4u);
    EXPECT_EQ(map.stored_column(7, "1", 1), std::nullopt);
}

// Offsets past 4 GiB keep their bits above the 32 kept a line.
TEST(LineStarts, HoldOffsetsPast4GiB) {
    constexpr std::size_t kGiB4 = std::size_t{1} << 32;
    if constexpr (sizeof(std::size_t) > 4) {
        const std::size_t offsets[] = {0, 10, kGiB4 - 1, kGiB4 + 3, 3 * kGiB4 + 7, 3 * kGiB4 + 8};
        LineStarts starts;
        for (const std::size_t o : offsets) starts.push_back(o);
        ASSERT_EQ(starts.size(), std::size(offsets));
        for (std::size_t i = 0; i < std::size(offsets); ++i) EXPECT_EQ(starts[i], offsets[i]) << i;
        const std::pair<std::size_t, std::size_t> counts[] = {{0, 1},
                                                              {9, 1},
                                                              {10, 2},
                                                              {kGiB4 - 1, 3},
                                                              {kGiB4, 3},
                                                              {kGiB4 + 3, 4},
                                                              {2 * kGiB4 + 5, 4},
                                                              {3 * kGiB4, 4},
                                                              {3 * kGiB4 + 7, 5},
                                                              {3 * kGiB4 + 8, 6},
                                                              {9 * kGiB4, 6}};
        for (const auto& [offset, count] : counts) EXPECT_EQ(starts.count_to(offset), count) << offset;
    }
}

TEST(SourceMap, SortsLinesAsTheirTidiedText) {
    struct Case {
        const char* raw;
        LineSort sort;
        int voice;
    };
    const Case cases[] = {
        {"", LineSort::empty, -1},
        {" \t ; only a comment", LineSort::empty, -1},
        {".TITLE x", LineSort::dot, -1},
        {"  .key Bb", LineSort::dot, -1},
        {"M1|1 2", LineSort::voice, 0},
        {"m16:1", LineSort::voice, 15},
        {"\tM3|", LineSort::voice, 2},
        {"M01|1", LineSort::voice, 0},
        {"M 2|1", LineSort::voice_header, 1},
        {"M2 5 6|1", LineSort::voice_header, 1},
        {"m2 : 1", LineSort::voice, 1},  // the blank before the colon goes
        {"M1[a:b]|1", LineSort::voice_header, 0},
        {"M17|1", LineSort::header_error, -1},
        {"M1 1 2", LineSort::header_error, -1},
        {"MODE", LineSort::header_error, -1},
        {"M0|5", LineSort::other, -1},
        {"M0|.KEY Bb", LineSort::dot, -1},
        {"M|1", LineSort::other, -1},
        {"1 2 3", LineSort::other, -1},
        {":1", LineSort::other, -1},
    };
    for (const Case& c : cases) {
        const SourceMap map(c.raw);
        const uint32_t n = map.line_count() == 0 ? 0 : 1;
        EXPECT_EQ(map.sort(n), c.sort) << c.raw;
        EXPECT_EQ(map.voice(n), c.voice) << c.raw;
        EXPECT_EQ(sort_of(normalise_with_offsets(c.raw)), c.sort) << c.raw;
    }
}

// The column of a stored byte, asked in order (each on from the last, a
// run of 8 passed at once), then back at the line's start, and on lines
// whose case or header the tidying changes.
TEST(SourceMap, ColumnsOfStoredBytesAskedInAnyOrder) {
    // Raw: "M1|" then " 1 2 3 4 5 6 7 1 |2": the blanks after the first
    // '|' and before the second go.
    const SourceMap map("M1| 1 2 3 4 5 6 7 1 |2\nm1|c  d\nm3[x:y]:1 2\n");
    const std::string_view stored = "1 2 3 4 5 6 7 1|2";
    StoredWalk walk;
    const std::pair<uint32_t, uint32_t> in_order[] = {{0, 5}, {7, 12}, {15, 21}, {16, 22}, {0, 5}, {14, 19}};
    for (const auto& [index, column] : in_order) EXPECT_EQ(map.stored_column(1, stored, index, walk), column);
    EXPECT_EQ(map.stored_column(1, stored, 17, walk), std::nullopt);
    // Upper case as stored, the run of blanks one: "C D".
    EXPECT_EQ(map.stored_column(2, "C D", 2, walk), 7u);
    EXPECT_EQ(map.stored_column(2, "C D", 1, walk), 5u);
    // The header runs to the colon outside the brackets.
    EXPECT_EQ(map.stored_column(3, "1 2", 0, walk), 9u);
    EXPECT_EQ(map.stored_column(3, "1 2", 2), 11u);
}

// Where each read of the reader lies, by the rule itself: up to a line
// feed, at most 159 bytes with a CR LF counting as one, up to a Ctrl-Z.
std::vector<std::pair<std::size_t, std::size_t>> reads_by_the_rule(const std::string& s) {
    const std::size_t size = std::min(s.find('\x1a'), s.size());
    std::vector<std::pair<std::size_t, std::size_t>> reads;
    for (std::size_t at = 0; at < size;) {
        const std::size_t start = at;
        std::size_t end = 0;
        bool ended = false;
        for (std::size_t taken = 0; at < size && taken < 159; ++taken) {
            const bool crlf = s[at] == '\r' && at + 1 < size && s[at + 1] == '\n';
            if (s[at] == '\n' || crlf) {
                end = at;
                at += crlf ? 2 : 1;
                ended = true;
                break;
            }
            ++at;
        }
        reads.emplace_back(start, ended ? end : at);
    }
    return reads;
}

// A score of lines made of the pieces that the tidying and the reads turn
// on: blanks and controls, colons in and out of brackets, marks, comments,
// voice headers of every form the reader takes without an error, UTF-8 of
// two and four bytes, lines of up to 480 bytes, CR LF, a lone CR, and now
// and then a Ctrl-Z with more text after it.
std::string random_score(std::mt19937& random) {
    static const char* const kHeaders[] = {
        "M1|", "m3|",      "M16|", "M1 |",  " M2|",   "m 4 :",         "M01|",    "M0|",
        "M|",  "M1[a:b]|", "M2:",  "\tM3|", "M 5 6|", ".TITLE  a : b", ".key Bb", "  .TEMPO 96 ; c",
        "1 2", ""};
    static const char* const kPieces[] = {"1", "2",   " ",         "  ",       "\t",
                                          "|", ":",   "[INS=A:B]", "[",        "]",
                                          "-", "/",   "~",         "@",        "#",
                                          "=", "T",   ".",         "^",        "a",
                                          "z", ";c ", "\x01",      "\xC3\xBC", "\xF0\x9F\x8E\xB5",
                                          "0", " - ", " | ",       "\r",       "X"};
    static const char* const kEnds[] = {"\n", "\n", "\n", "\r\n", ""};
    const auto pick = [&random](const auto& from) {
        return from[std::uniform_int_distribution<std::size_t>(0, std::size(from) - 1)(random)];
    };
    std::string s;
    const int lines = std::uniform_int_distribution<int>(1, 12)(random);
    for (int l = 0; l < lines; ++l) {
        std::string line = pick(kHeaders);
        const std::size_t length = std::uniform_int_distribution<std::size_t>(0, 5)(random) == 0
                                       ? std::uniform_int_distribution<std::size_t>(150, 480)(random)
                                       : std::uniform_int_distribution<std::size_t>(0, 30)(random);
        while (line.size() < length) line += pick(kPieces);
        if (length == 159 || length == 158) line.resize(length);  // a read ends just at the break
        s += line;
        s += l + 1 < lines ? std::string("\n") : std::string(pick(kEnds));
        if (std::uniform_int_distribution<int>(0, 40)(random) == 0)
            s += "\x1a"
                 "M1|1 after the end\n";
    }
    return s;
}

// The reader's records: line number to voice and stored text.
std::map<uint32_t, std::pair<int, std::string>> stored_lines(const std::string& score, uint32_t& reads) {
    TestJob t(std::make_unique<MemoryFiles>());
    static_cast<MemoryFiles&>(*t.files).add_borrowed("SONG.FTM", score);
    t.job.report.message_level = 1;  // for the line counter
    reset_voices(t.job.music.voices);
    const ScoreLines lines = read_score(t.job.files, t.job.memory, t.job.report, "song");
    std::map<uint32_t, std::pair<int, std::string>> out;
    for (LinePos r = lines.lines.first_record(); !r.is_null(); r = lines.lines.next_record(r))
        out[lines.lines.line_number(r)] = {LineStore::voice_index(r),
                                           std::string(lines.lines.text(r), LineStore::text_length(r))};
    const std::string printed = t.output();
    const std::size_t last = printed.rfind("Line - ");
    reads = last == std::string::npos ? 0 : static_cast<uint32_t>(std::stoul(printed.substr(last + 7)));
    return out;
}

// Reads, tidied text, sorts and columns against the reader itself on
// scores of every awkward kind: each read where the rule puts it, each
// stored line's text and voice, every stored byte's column.
TEST(SourceMap, AgreesWithTheReaderOnEveryLine) {
    std::mt19937 random(30);
    for (int round = 0; round < 400; ++round) {
        const std::string score = random_score(random);
        uint32_t reads = 0;
        const auto stored = stored_lines(score, reads);
        const ScorePlaces places(score);
        const auto by_rule = reads_by_the_rule(score);
        ASSERT_EQ(places.line_count(), reads) << ::testing::PrintToString(score);
        ASSERT_EQ(by_rule.size(), reads) << ::testing::PrintToString(score);
        std::vector<uint32_t> cut;
        for (uint32_t n = 1; n <= reads; ++n) {
            const SourceLine l = *places.line(n);
            // Cut: 159 bytes taken, and more of the file line after them.
            const std::size_t next = by_rule[n - 1].second;
            const bool goes_on = next < score.size() && score[next] != '\n' && score[next] != '\x1a' &&
                                 score.compare(next, 2, "\r\n") != 0;
            EXPECT_EQ(l.cut, next - by_rule[n - 1].first == 159 && goes_on)
                << ::testing::PrintToString(score);
            if (l.cut) cut.push_back(n);
            const NormalisedText t = places.normalised(n);
            const std::string where = ::testing::PrintToString(score) + " line " + std::to_string(n);
            EXPECT_EQ(l.start, by_rule[n - 1].first) << where;
            EXPECT_EQ(l.end, by_rule[n - 1].second) << where;
            EXPECT_EQ(places.sort(n), sort_of(t)) << where;
            EXPECT_EQ(places.voice(n), t.voice) << where;
            const auto found = stored.find(n);
            // Every line with something left after the tidying is stored, as tidied.
            ASSERT_EQ(found != stored.end(), !t.text.empty() || !t.header.empty()) << where;
            if (found == stored.end()) continue;
            EXPECT_EQ(found->second.first, t.voice) << where;
            EXPECT_EQ(found->second.second, t.text) << where;
            for (uint32_t i = 0; i < t.text.size(); ++i)
                EXPECT_EQ(places.stored_column(n, found->second.second, i), t.offsets[i] + 1u) << where;
        }
        EXPECT_EQ(places.cut_lines(), cut) << ::testing::PrintToString(score);
        // The compiler's place of every byte: in the last read that starts
        // at or before it, up to that read's end.
        for (std::size_t at = 0; at <= score.size(); ++at) {
            std::optional<CompilerPlace> expected;
            for (uint32_t n = reads; n >= 1 && !expected; --n)
                if (by_rule[n - 1].first <= at) {
                    if (at <= by_rule[n - 1].second)
                        expected = CompilerPlace{n, static_cast<uint32_t>(at - by_rule[n - 1].first + 1)};
                    break;
                }
            EXPECT_EQ(places.compiler_place(at), expected) << ::testing::PrintToString(score) << " at " << at;
        }
    }
}

}  // namespace
}  // namespace melodine::testing
