/*
 * Runs split_token, read_decimal, trim_left and trim_right over literal texts and compares what
 * comes back with the expected values. Splitting and trimming get writable, NUL-terminated arrays,
 * because these functions take plain char pointers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "score/text.h"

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
        // Starts null but is read as a string in every case, so split_token must set it even when
        // it returns false.
        char* rest = nullptr;
        EXPECT_EQ(split_token(text, rest, c.delimiter), c.result) << c.text;
        EXPECT_EQ(std::string(text), c.head) << c.text;
        EXPECT_EQ(std::string(rest), c.rest) << c.text;
    }
}

TEST(ReadDecimal, Cases) {
    // Reading stops at the first unfit character, and values beyond int32_t clamp to its ends.
    const std::pair<const char*, int32_t> cases[] = {
        {"120", 120}, {"  -5x", -5}, {"+7", 7}, {"abc", 0}, {"", 0}, {"100.7", 100},
        {"- 3", 0},   {"99999999999", INT32_MAX}, {"-99999999999", INT32_MIN},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(read_decimal(text), value) << text;
}

TEST(Trim, BothEnds) {
    char text[] = "  a b  ";
    // The space between a and b must survive both calls.
    EXPECT_EQ(std::string(trim_left(trim_right(text))), "a b");
}

}  // namespace
}  // namespace melodine
