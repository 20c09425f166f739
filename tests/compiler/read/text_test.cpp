#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "compiler/read/text.h"

namespace melodine {
namespace {

TEST(SplitToken, Cases) {
    struct Case {
        std::string text;
        char delimiter;
        bool result;
        std::string head, rest;
    };
    const Case cases[] = {
        {"  3 1 2", ' ', true, "3", "1 2"},
        {"abc", ' ', true, "abc", ""},
        {"   ", ' ', false, "", ""},
        {"", ' ', false, "", ""},
        {" VEL=1 , C ", ',', true, "VEL=1", " C "},
        {",x", ',', true, "", "x"},
        {"  ,", ',', true, "", ""},
    };
    for (const Case& c : cases) {
        std::vector<char> buffer(c.text.begin(), c.text.end());
        buffer.push_back('\0');
        char* text = buffer.data();
        char* rest = nullptr;
        EXPECT_EQ(split_token(text, rest, c.delimiter), c.result) << c.text;
        EXPECT_EQ(std::string(text), c.head) << c.text;
        EXPECT_EQ(std::string(rest), c.rest) << c.text;
    }
}

TEST(ReadDecimal, Cases) {
    const std::pair<const char*, int32_t> cases[] = {
        {"120", 120},
        {"  -5x", -5},
        {"+7", 7},
        {"abc", 0},
        {"", 0},
        {"100.7", 100},
        {"- 3", 0},
        {"99999999999", INT32_MAX},
        {"-99999999999", INT32_MIN},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(read_decimal(text), value) << text;
}

TEST(Trim, BothEnds) {
    char text[] = "  a b  ";
    EXPECT_EQ(std::string(trim_left(trim_right(text))), "a b");
}

// Runs a pass on a copy of `in` (NUL bytes allowed) and gives its text,
// checking that the returned length is the text's.
template <class Pass>
std::string run_pass(Pass pass, const std::string& in) {
    std::vector<char> text(in.begin(), in.end());
    text.push_back('\0');
    const std::size_t n = pass(text.data(), in.size());
    EXPECT_EQ(n, std::strlen(text.data())) << in;
    return text.data();
}

TEST(TidyBlanks, CommentControlsEndsAndRuns) {
    const std::pair<std::string, std::string> cases[] = {
        {"  a\t b  ;c", "a b"},
        {std::string("1\0"
                     "2",
                     3),
         "1 2"},
        {"1 \x01 \r 2", "1 2"},
        {"   ", ""},
        {";all comment", ""},
        {"\xe9 x", "\xe9 x"},  // bytes from 128 up are not blanks
        {"ab", "ab"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(run_pass(tidy_blanks, in), out) << in;
}

TEST(TidyMarks, ColonsAndSpacesNextToMarks) {
    const std::pair<std::string, std::string> cases[] = {
        {"1 - | 2", "1-|2"},
        {"m2 : 1 2 3 -", "m2|1 2 3-"},
        {"1 # 2 ~ 3 @ 4", "1 #2 ~3 @4"},  // the space before an accidental stays
        {"A = B", "A=B"},
        {"1 T 2 . 3 / 4 ^ 5", "1T 2. 3/ 4^ 5"},
        {"[INS=C:PIANO] 1 : 2", "[INS=C:PIANO] 1|2"},
        {"[INS=C:PIANO 1 : 2", "[INS=C:PIANO 1 : 2"},  // no ']': the rest is protected
        {"[A:B] : [C:D]:", "[A:B]|[C:D]|"},
        // Longer than 16 characters, with the spaces to drop inside and at the end.
        {"1 2 3 4 5 6 7 1 2 3 |1 2 3 4 5 6 7 1 2 3 |", "1 2 3 4 5 6 7 1 2 3|1 2 3 4 5 6 7 1 2 3|"},
        {"1 2 3 4 5 6 7 | 1 2 3 4 5 6 7 1 2 3 4 5 6 7", "1 2 3 4 5 6 7|1 2 3 4 5 6 7 1 2 3 4 5 6 7"},
        {"1 2 3 4 5 6 7 1 2 3 4 5 6 7 1 2 3 4 5 6 7 -", "1 2 3 4 5 6 7 1 2 3 4 5 6 7 1 2 3 4 5 6 7-"},
        // Spaces going on both sides of the first 17 characters, after some
        // moved; one decided by the '~' just before the last few.
        {"1 |2 |3 |4 |5 |6 |7 |", "1|2|3|4|5|6|7|"},
        {"1 |2 3 4 5 6 7 1~ 3", "1|2 3 4 5 6 7 1~3"},
        // A space decided by the last character of the 16 before it, with
        // and without bytes moved before them.
        {"1 2 3 4 5 6 7 1 # 2 3 4 5 6 7 1 2 3", "1 2 3 4 5 6 7 1 #2 3 4 5 6 7 1 2 3"},
        {"1 |2 3 4 5 6 7 1# 2 3 4 5 6 7 1 2 3", "1|2 3 4 5 6 7 1#2 3 4 5 6 7 1 2 3"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(run_pass(tidy_marks, in), out) << in;
}

TEST(TidyChecks, TellWhetherAPassWouldChangeTheLine) {
    const std::pair<std::string, bool> blanks[] = {
        {"", true},
        {"1 2", true},
        {" 1", false},
        {"1 ", false},
        {"1  2", false},
        {"1\t2", false},
        {"1;2", false},
        {";", false},
        {"1 2 3 4 5 6 7 1 2 3 4 5 6", true},
        {"1 2 3 4 5 6 7 1 2 3 4 5  6", false},  // a doubled space past the first 16
        {"1 2 3 4 5 6 7 1\x01"
         "2 3 4 5 6",
         false},
    };
    for (const auto& [text, tidy] : blanks)
        EXPECT_EQ(blanks_are_tidy(text.c_str(), text.size()), tidy) << text;
    const std::pair<std::string, bool> marks[] = {
        {"1 2 3", true},
        {"1 |2", false},
        {"1| 2", false},
        {"1:2", false},
        {"1 #2", true},
        {"1# 2", false},
        {"1 2 3 4 5 6 7 1 2 3 4 5 6 7 1", true},
        {"1 2 3 4 5 6 7 1 2 3 4 5 6 7 /1", false},  // the last group overlaps the one before
        {"1 2 3 4 5 6 7 1 2 3 4 5 6 7 1 2 ~ 3", false},
    };
    for (const auto& [text, tidy] : marks) EXPECT_EQ(marks_are_tidy(text.c_str(), text.size()), tidy) << text;
}

TEST(ToUpper, LettersOnly) {
    char text[] = "c d e [ins=piano] \xe9z";
    to_upper(text);
    EXPECT_EQ(std::string(text), "C D E [INS=PIANO] \xe9Z");
}

TEST(ToUpper, EveryLengthAndNothingPastTheEnd) {
    // The bytes around the letters' range, and lengths on both sides of 16.
    const std::string pattern = "`az{@AZ[\xe1\x81 ~";
    const std::string upper = "`AZ{@AZ[\xe1\x81 ~";
    for (std::size_t n = 0; n <= 40; ++n) {
        std::string text, want;
        for (std::size_t i = 0; i < n; ++i) {
            text += pattern[i % pattern.size()];
            want += upper[i % upper.size()];
        }
        text += "xyz";
        want += "xyz";
        to_upper(text.data(), n);
        EXPECT_EQ(text, want) << n;
    }
}

}  // namespace
}  // namespace melodine
