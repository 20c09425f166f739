// The server's reading of a message gives the value nlohmann's own parse
// gives, strings moved in place of copied; what is not JSON is discarded.
#include "melo/lsp/message_parse.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace melodine::testing
