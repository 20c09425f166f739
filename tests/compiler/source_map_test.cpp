// The score's lines as the reader takes them, tied back to the file.
#include "compiler/source_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
    EXPECT_EQ(map.column(7, 0), 4u);
    // Without the tidied text kept, a column is worked out for its line.
    const SourceMap bare(score, false);
    EXPECT_EQ(bare.normalised(7).text, "");
    EXPECT_EQ(bare.column(7, 0), 4u);
    EXPECT_EQ(bare.column(7, 1), std::nullopt);
}

}  // namespace
}  // namespace melodine::testing
