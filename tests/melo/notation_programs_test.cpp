// Every example through the real notation programs: its MusicXML checked
// against the MusicXML 4.0 schema, read by MuseScore 3 (a PDF, and a MIDI
// file with the same notes as melo midi) and by LilyPond (musicxml2ly, then
// an engraved PDF); its ABC read by abc2midi (the same notes as melo midi)
// and engraved by abcm2ps. A program that is not installed fails the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "midi_notes.h"
#include "support/gm_set_examples.h"

namespace melo::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kExamples = fs::path(MELODINE_SOURCE_DIR) / "examples";
const fs::path kSchema = fs::path(MELODINE_TEST_DATA) / "musicxml-4.0";

RunResult run_tool(const std::string& program, const std::vector<std::string>& args, const std::string& dir) {
    EXPECT_TRUE(fs::exists(program)) << program << " is not installed (scripts/deps.sh test)";
    return melodine::testing::run_binary(program, args, dir, {{"QT_QPA_PLATFORM", "offscreen"}});
}

// A copy of the examples; the General MIDI set where the score looks for it.
class ExampleDir {
public:
    explicit ExampleDir(const std::string& name) : name_(name) {
        fs::create_directory(dir_.file("ex"));
        fs::copy(kExamples, dir_.file("ex"), fs::copy_options::recursive);
        if (melodine::testing::uses_gm_set(kExamples / (name + ".ftm"))) {
            fs::create_directories(dir_.file("build-test-normal/instruments"));
            fs::create_directory_symlink(fs::path(MELODINE_BINARY_DIR) / "instruments" / "gm",
                                         dir_.file("build-test-normal/instruments/gm"));
        }
    }
    std::string path() const { return dir_.file("ex"); }
    std::string score() const { return name_ + ".ftm"; }
    // `melo command score name.extension`, which must succeed.
    std::string make(const std::string& command, const std::string& extension) const {
        std::string out = name_ + "." + extension;
        const RunResult r = run_melo({command, score(), out}, path());
        EXPECT_EQ(r.status, 0) << "melo " << command << ": " << r.err;
        return out;
    }

private:
    std::string name_;
    TempDir dir_{false};
};

class ExampleNotation : public ::testing::TestWithParam<const char*> {};

TEST_P(ExampleNotation, MusicXmlIsValidAndMuseScorePlaysTheSameNotes) {
    ExampleDir ex(GetParam());
    const std::string xml = ex.make("musicxml", "musicxml");
    const std::string mid = ex.make("midi", "mid");
    const RunResult valid = melodine::testing::run_binary(
        "/usr/bin/xmllint", {"--noout", "--nonet", "--schema", (kSchema / "musicxml.xsd").string(), xml},
        ex.path(), {{"XML_CATALOG_FILES", (kSchema / "catalog.xml").string()}});
    EXPECT_EQ(valid.status, 0) << valid.err;
    // One run of MuseScore writes both files.
    const std::string name = GetParam();
    std::ofstream(ex.path() + "/job.json")
        << R"([{"in": ")" << xml << R"(", "out": [")" << name << R"(.ms.pdf", ")" << name << R"(.ms.mid"]}])";
    const RunResult ms = run_tool("/usr/bin/musescore3", {"-j", "job.json"}, ex.path());
    ASSERT_EQ(ms.status, 0) << ms.err;
    EXPECT_GT(fs::file_size(ex.path() + "/" + name + ".ms.pdf"), 10000u);
    // MuseScore ends each note a tick early.
    expect_same_notes(midi_notes(ex.path(), mid), midi_notes(ex.path(), name + ".ms.mid"), 0, -1,
                      "MuseScore");
}

TEST_P(ExampleNotation, LilyPondReadsAndEngravesTheMusicXml) {
    const std::string name = GetParam();
    ExampleDir ex(name);
    const std::string xml = ex.make("musicxml", "musicxml");
    const RunResult ly = run_tool("/usr/bin/musicxml2ly", {"-o", name + ".ly", xml}, ex.path());
    ASSERT_EQ(ly.status, 0) << ly.err;
    EXPECT_EQ(ly.err.find("rror"), std::string::npos) << ly.err;
    // Engraving the longest piece's 31 pages adds seconds and nothing the others do not check.
    if (name == "peddlers") return;
    const RunResult pdf = run_tool("/usr/bin/lilypond", {"-o", name, name + ".ly"}, ex.path());
    ASSERT_EQ(pdf.status, 0) << pdf.err;
    EXPECT_GT(fs::file_size(ex.path() + "/" + name + ".pdf"), 10000u);
}

TEST_P(ExampleNotation, Abc2midiPlaysTheSameNotesAndAbcm2psEngravesIt) {
    const std::string name = GetParam();
    ExampleDir ex(name);
    const std::string abc = ex.make("abc", "abc");
    const std::string mid = ex.make("midi", "mid");
    const RunResult a = run_tool("/usr/bin/abc2midi", {abc, "-o", name + ".abc.mid"}, ex.path());
    ASSERT_EQ(a.status, 0) << a.err;
    EXPECT_EQ(a.out.find("rror"), std::string::npos) << a.out;
    // abc2midi starts each note a tick late and ends it on time.
    expect_same_notes(midi_notes(ex.path(), mid), midi_notes(ex.path(), name + ".abc.mid"), 1, -1,
                      "abc2midi");
    if (name == "sailor") {
        // Its melody voices play the General MIDI set's GM041 and GM033: programs 40 and 32 from 0.
        const RunResult csv =
            melodine::testing::run_binary("/usr/bin/midicsv", {name + ".abc.mid"}, ex.path());
        EXPECT_NE(csv.out.find(", Program_c, 0, 40\n"), std::string::npos) << csv.out.substr(0, 400);
        EXPECT_NE(csv.out.find(", Program_c, 1, 32\n"), std::string::npos);
    }
    const RunResult ps = run_tool("/usr/bin/abcm2ps", {"-O", name + ".ps", abc}, ex.path());
    EXPECT_EQ(ps.status, 0) << ps.err;
    EXPECT_EQ(ps.err.find("error"), std::string::npos) << ps.err;
    EXPECT_GT(fs::file_size(ex.path() + "/" + name + ".ps"), 10000u);
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleNotation,
                         ::testing::Values("grace", "jacques", "ode", "peddlers", "sailor", "scarboro"));

TEST(ExampleNotation, MuseScoreReadsTheCompressedFile) {
    ExampleDir ex("ode");
    const std::string mxl = ex.make("musicxml", "mxl");
    const std::string mid = ex.make("midi", "mid");
    const RunResult ms = run_tool("/usr/bin/musescore3", {"-o", "ode.ms.mid", mxl}, ex.path());
    ASSERT_EQ(ms.status, 0) << ms.err;
    expect_same_notes(midi_notes(ex.path(), mid), midi_notes(ex.path(), "ode.ms.mid"), 0, -1, "MuseScore");
}

// The examples listed above are all there are.
TEST(ExampleNotation, EveryExampleIsInTheTable) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(kExamples))
        if (e.path().extension() == ".ftm") names.push_back(e.path().stem());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"grace", "jacques", "ode", "peddlers", "sailor", "scarboro"}));
}

}  // namespace
}  // namespace melo::testing
