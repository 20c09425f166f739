// The server's lines: each ends before its break (a line feed, a CR LF or
// a lone CR), worked out from where the next one starts.
#include "melo/lsp/text_positions.h"

#include <gtest/gtest.h>

#include <string>

namespace melodine::testing {
namespace {

using melo::lsp::LineIndex;
using melo::lsp::PositionEncoding;

TEST(LineIndex, EachLineEndsBeforeItsBreak) {
    // 0 "a" LF, 2 "bc" CR LF, 6 "d" CR, 8 "e" LF, 10 "" CR LF, 12 "" LF, 13 "" CR, 14 "" at the end.
    const std::string text = "a\nbc\r\nd\re\n\r\n\n\r";
    const LineIndex lines(text, PositionEncoding::utf16);
    const struct {
        std::size_t start, end;
    } expected[] = {{0, 1}, {2, 4}, {6, 7}, {8, 9}, {10, 10}, {12, 12}, {13, 13}, {14, 14}};
    ASSERT_EQ(lines.line_count(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(lines.line_start(i), expected[i].start) << i;
        EXPECT_EQ(lines.line_end(i), expected[i].end) << i;
    }
    // A character past a line's end is its end; the CR of a CR LF is no character.
    EXPECT_EQ(lines.offset_of({1, 9}), 4u);
    EXPECT_EQ(lines.position_of(5), (melo::lsp::Position{1, 2}));
    EXPECT_EQ(lines.offset_of({20, 0}), text.size());
}

}  // namespace
}  // namespace melodine::testing
