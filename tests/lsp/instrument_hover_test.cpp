// Hover on [INS=NAME] through the real server: the instrument's fields in
// their text form, read from the file the compile read.
#include <gtest/gtest.h>

#include <string>

#include "lsp/lsp_client.h"
#include "support/temp_dir.h"

namespace melodine::testing {
namespace {

// "Piano" in the header; registers 0x20 01/01, 0x40 50/00, 0x60 F3/F4,
// 0x80 54/24, 0xE0 01/03, 0xC0 07: feedback 3, additive.
std::string piano() {
    std::string bytes(52, '\0');
    bytes.replace(0, 5, "Piano");
    const unsigned char set[] = {0x01, 0x01, 0x50, 0x00, 0xF3, 0xF4, 0x54, 0x24, 0x01, 0x03, 0x07};
    for (std::size_t i = 0; i < sizeof set; ++i) bytes[36 + i] = static_cast<char>(set[i]);
    return bytes;
}

// Line 0: "M1|" 0-2, '[' 3, "INS" 4-6, '=' 7, "piano" 8-12, ',' 13,
// "INS" 14-16, '=' 17, "GONE" 18-21, ']' 22.
const std::string kScore = "M1|[INS=piano,INS=GONE]1 2|\n";

TEST(InstrumentHover, ShowsTheFieldsOfTheFileTheCompileRead) {
    TempDir dir{false};
    dir.write("song.ftm", kScore);
    dir.write("Piano.tmb", piano());
    const std::string uri = "file://" + dir.path() + "/song.ftm";
    LspClient client(dir.path());
    initialize_and_open(client, uri, kScore);
    ASSERT_TRUE(client.notification("textDocument/publishDiagnostics"));

    ASSERT_TRUE(client.request(2, "textDocument/hover", at(uri, 0, 10)));
    auto reply = client.response(2);
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["result"]["range"], range(0, 4, 0, 13));
    const std::string hover = (*reply)["result"]["contents"]["value"];
    for (const char* line :
         {"**instrument file PIANO.TMB**", "```\n", "name = \"Piano\"\n", "feedback = 3 ",
          "connection = additive ", "modulator.total_level = 16 ", "modulator.key_scale_level = 1 ",
          "modulator.waveform = half-sine ", "carrier.attack = 15 ", "carrier.decay = 4 ",
          "carrier.sustain = 2 ", "carrier.waveform = quarter-sine ", "carrier.envelope = percussive "})
        EXPECT_NE(hover.find(line), std::string::npos) << line << " not in:\n" << hover;

    ASSERT_TRUE(client.request(3, "textDocument/hover", at(uri, 0, 19)));
    reply = client.response(3);
    ASSERT_TRUE(reply);
    const std::string missing = (*reply)["result"]["contents"]["value"];
    EXPECT_NE(missing.find("The file was not found."), std::string::npos) << missing;
    EXPECT_EQ(missing.find("```"), std::string::npos) << missing;
}

}  // namespace
}  // namespace melodine::testing
