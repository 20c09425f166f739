// The server's reading of a message gives the value nlohmann's own parse
// gives, strings moved in place of copied and the longest decoded in the
// message's own buffer; what is not JSON is discarded.
#include "melo/lsp/message_parse.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>

namespace melodine::testing {
namespace {

using melo::lsp::Json;
using melo::lsp::parse_message;

TEST(MessageParse, GivesWhatTheLibrarysParseGives) {
    const std::string bodies[] = {
        R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"capabilities":{}}})",
        R"({"text":"M1|1 2\n\u00e9\ud83c\udfb5 \"q\" \\","n":[1,-2,3.5,1e3,18446744073709551615,true,false,null]})",
        R"([[[],[{}]],{"a":{"b":[{"c":"d"}]}},"x"])",
        R"({"k":1,"k":2})",  // the last of a repeated key, as the library keeps it
        R"("alone")",
        "  42  ",
    };
    for (const std::string& body : bodies) {
        const Json got = parse_message(body);
        EXPECT_FALSE(got.is_discarded()) << body;
        EXPECT_EQ(got, Json::parse(body)) << body;
    }
}

TEST(MessageParse, WhatIsNotJsonIsDiscarded) {
    for (const char* body :
         {"", "{", R"({"a":})", R"({"a":1} x)", "[1,2", R"("\ud800")", "nul", "{\"a\":\"\x01\"}"})
        EXPECT_TRUE(parse_message(body).is_discarded()) << body;
}

// The longest string taken out first (from any length, here) leaves the
// value as the library reads it, and refuses what it refuses: each escape,
// surrogates paired and not, UTF-8 well formed and not, a string in the
// wrong place.
TEST(MessageParse, TheLongestStringTakenOutFirstGivesTheSameValue) {
    const std::string taken[] = {
        R"({"text":"M1|1 2\n\r\t\b\f\/\\\"q\" \u0041\u00e9\u20ac\ud83c\udfb5\uD834\uDD1E end"})",
        R"({"a":"x","b":"longer\u0000nul","c":"yy"})",
        R"({"the longest string is this key":1,"v":"short"})",
        "{\"t\":\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb5\xed\x9f\xbf\xf4\x8f\xbf\xbf\"}",
        R"(["first","second one","third"])",
        R"({"params":{"contentChanges":[{"range":{"start":{"line":0}},"text":"a\"b"},{"text":"whole\ntext\n"}]}})",
        R"("")",
    };
    for (const std::string& body : taken) {
        const Json got = parse_message(body, 0);
        ASSERT_FALSE(got.is_discarded()) << body;
        EXPECT_EQ(got, Json::parse(body)) << body;
    }
    const std::string refused[] = {
        R"({"t":"\x41"})",
        R"({"t":"\u12"})",
        R"({"t":"\u12G4"})",
        R"({"t":"\ud800"})",
        R"({"t":"\ud800\u0041"})",
        R"({"t":"\udc00\ud800"})",
        R"({"t":"\ud800x"})",
        "{\"t\":\"a\tb\"}",
        "{\"t\":\"\x80\"}",
        "{\"t\":\"\xc0\xaf\"}",
        "{\"t\":\"\xe0\x80\xaf\"}",
        "{\"t\":\"\xed\xa0\x80\"}",
        "{\"t\":\"\xf4\x90\x80\x80\"}",
        "{\"t\":\"\xf5\x80\x80\x80\"}",
        "{\"t\":\"\xe2\x82\"}",
        R"({"t":"unended)",
        R"({"t":"\)",
        R"({"t":"ok" "x":"long string here"})",
        R"({"t":"ok",})",
        R"({"long string first":})",
    };
    for (const std::string& body : refused) {
        ASSERT_TRUE(Json::parse(body, nullptr, false).is_discarded()) << body;
        EXPECT_TRUE(parse_message(body, 0).is_discarded()) << body;
    }
}

// Strings of random pieces (escapes whole and cut, surrogates, UTF-8 lead
// and continuation bytes, control characters, quotes), taken out or not:
// the same value as the library's, or refused as it refuses them.
TEST(MessageParse, RandomStringsGiveTheLibrarysValueOrItsRefusal) {
    const char* const pieces[] = {"\"",   "\\",   "u",    "d83c", "dfb5", "D834",  "DD1E", "00",
                                  "e9",   "n",    "t",    "x",    "{",    "}",     "[",    "]",
                                  ":",    ",",    "1",    "\xc3", "\xa9", "\xe2",  "\x82", "\xac",
                                  "\xf0", "\x9f", "\xed", "\xa0", "\x80", "\xbf",  "\xf4", "\x90",
                                  "\x01", " ",    "a",    "0041", "null", "\"k\":"};
    std::mt19937 random(31);
    int taken = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string body = R"({"a":")";
        for (std::size_t n = random() % 12; n > 0; --n) body += pieces[random() % std::size(pieces)];
        if (random() % 2 == 0) body += "\"}";
        const Json expected = Json::parse(body, nullptr, false);
        const Json got = parse_message(body, random() % 3);
        ASSERT_EQ(got.is_discarded(), expected.is_discarded()) << body;
        if (!expected.is_discarded()) {
            ASSERT_EQ(got, expected) << body;
            ++taken;
        }
    }
    EXPECT_GT(taken, 1000);  // enough of them JSON to compare values
}

// A whole score in a change, at the length from which it is taken out.
TEST(MessageParse, AScoreSentWholeIsTakenOutOfItsMessage) {
    std::string score;
    while (score.size() < melo::lsp::kLiftFrom) score += "M1|1 2 3 4|\t\"\\ \xc3\xa9\r\n";
    const Json message = {{"jsonrpc", "2.0"},
                          {"method", "textDocument/didChange"},
                          {"params",
                           {{"textDocument", {{"uri", "file:///s.ftm"}, {"version", 2}}},
                            {"contentChanges", Json::array({{{"text", score}}})}}}};
    const Json got = parse_message(message.dump());
    EXPECT_EQ(got, message);
    EXPECT_EQ(got["params"]["contentChanges"][0]["text"], score);
}

}  // namespace
}  // namespace melodine::testing
