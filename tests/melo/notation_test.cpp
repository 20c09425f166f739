// melo musicxml and melo abc on a table of small scores, each compared
// element by element (MusicXML) and line by line (ABC) with files worked
// out by hand in tests/data/notation; every output checked against the
// MusicXML 4.0 schema with xmllint.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "melo_run.h"
#include "support/file_text.h"
#include "xml_tree.h"

namespace melo::testing {
namespace {

namespace fs = std::filesystem;
using melodine::testing::file_text;

const fs::path kData = fs::path(MELODINE_TEST_DATA) / "notation";
const fs::path kSchema = fs::path(MELODINE_TEST_DATA) / "musicxml-4.0";

// xmllint's verdict on a file, against the schema kept with the tests.
RunResult validate(const std::string& dir, const std::string& file,
                   const std::string& schema = "musicxml.xsd") {
    return melodine::testing::run_binary(
        "/usr/bin/xmllint", {"--noout", "--nonet", "--schema", (kSchema / schema).string(), file}, dir,
        {{"XML_CATALOG_FILES", (kSchema / "catalog.xml").string()}});
}

// The elements of `expected` (the whole document, or the parts and part
// list an <expected> root holds) against the same elements of `actual`.
void expect_same_elements(const XmlNode& expected, const XmlNode& actual) {
    std::vector<std::pair<const XmlNode*, const XmlNode*>> pairs;
    if (expected.name != "expected") {
        pairs.emplace_back(&expected, &actual);
    } else {
        for (const auto& want : expected.children) {
            const auto id = want->attributes.find("id");
            const XmlNode* got = actual.child(want->name, id == want->attributes.end() ? "" : id->second);
            ASSERT_NE(got, nullptr) << "no " << want->name << " in the output";
            pairs.emplace_back(want.get(), got);
        }
    }
    for (const auto& [want, got] : pairs) {
        const std::vector<std::string> a = flattened(*want), b = flattened(*got);
        for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
            const std::string wanted = i < a.size() ? a[i] : "(nothing)";
            const std::string written = i < b.size() ? b[i] : "(nothing)";
            ASSERT_EQ(wanted, written) << "element " << i + 1 << " of " << want->name;
        }
    }
}

class NotationCase : public ::testing::TestWithParam<const char*> {};

TEST_P(NotationCase, MusicXmlAsWorkedOutByHand) {
    const std::string name = GetParam();
    TempDir dir(false);
    fs::copy(kData, dir.path(), fs::copy_options::recursive);
    const RunResult r = run_melo({"musicxml", name + ".ftm", "out.musicxml"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const auto actual = parse_xml(file_text(dir.file("out.musicxml")));
    const auto expected = parse_xml(file_text(kData / (name + ".musicxml")));
    ASSERT_TRUE(actual) << "the output is not well formed";
    ASSERT_TRUE(expected);
    expect_same_elements(*expected, *actual);
    const RunResult valid = validate(dir.path(), "out.musicxml");
    EXPECT_EQ(valid.status, 0) << valid.err;
}

TEST_P(NotationCase, AbcAsWorkedOutByHand) {
    const std::string name = GetParam();
    TempDir dir(false);
    fs::copy(kData, dir.path(), fs::copy_options::recursive);
    const RunResult r = run_melo({"abc", name + ".ftm", "out.abc"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lines_of(file_text(dir.file("out.abc"))), lines_of(file_text(kData / (name + ".abc"))));
}

INSTANTIATE_TEST_SUITE_P(Scores, NotationCase,
                         ::testing::Values("tie_dotted", "triplets", "key_change", "six_eight", "percussion",
                                           "pickup_bars", "tenor_clef", "header_directions"));

// The extension in any case: "T.MXL" and "t.Mxl" are compressed as "t.mxl" is.
TEST(Notation, CompressedMusicXmlHoldsTheMediaTypeFirstAndAValidContainer) {
    for (const std::string name : {"t.mxl", "T.MXL", "t.Mxl"}) {
        SCOPED_TRACE(name);
        TempDir dir(false);
        fs::copy(kData, dir.path(), fs::copy_options::recursive);
        ASSERT_EQ(run_melo({"musicxml", "triplets.ftm", name}, dir.path()).status, 0);
        const std::string zip = file_text(dir.file(name));
        // A zip's first local header: the name at 30, stored (method 0) at 8.
        ASSERT_GT(zip.size(), 100u);
        EXPECT_EQ(zip.substr(0, 4), std::string("PK\x03\x04", 4));
        EXPECT_EQ(zip[8], 0);
        EXPECT_EQ(zip.substr(30, 8), "mimetype");
        EXPECT_EQ(zip.substr(38, 34), "application/vnd.recordare.musicxml");
        // Nothing else left behind: the data's files and the archive.
        std::vector<std::string> wanted{name};
        for (const auto& e : fs::directory_iterator(kData)) wanted.push_back(e.path().filename());
        std::sort(wanted.begin(), wanted.end());
        EXPECT_EQ(dir.entries(), wanted);
    }
}

TEST(Notation, CommandLineErrors) {
    TempDir dir(false);
    dir.write("bad.ftm", "M1|1 2 3 4|[INS=NOSUCH]1|\n");
    dir.write("old.musicxml", "keep me");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    const Case cases[] = {
        {{"musicxml", "only.ftm"}, 2, "give a score and an output file"},
        {{"abc"}, 2, "give a score and an output file"},
        {{"musicxml", "missing.ftm", "x.musicxml"}, 1, "missing.ftm"},
        {{"abc", "missing.ftm", "x.abc"}, 1, "missing.ftm"},
        {{"musicxml", "bad.ftm", "old.musicxml"}, 1, "no MusicXML written"},
        {{"abc", "bad.ftm", "x.abc"}, 1, "no ABC written"},
    };
    for (const Case& c : cases) {
        const RunResult r = run_melo(c.args, dir.path());
        EXPECT_EQ(r.status, c.status) << c.args[0];
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    EXPECT_EQ(file_text(dir.file("old.musicxml")), "keep me");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"bad.ftm", "old.musicxml"}));
    EXPECT_EQ(run_melo({"musicxml", "--help"}, dir.path()).status, 0);
    EXPECT_EQ(run_melo({"abc", "--help"}, dir.path()).status, 0);
}

}  // namespace
}  // namespace melo::testing
