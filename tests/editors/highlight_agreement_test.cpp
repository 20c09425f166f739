// Highlighting as the compiler reads a score, in every editor. Each reader
// gives one letter a character:
//   C comment   D dot command  P its parameter  H voice header
//   N note      R rest         A accidental     O octave mark
//   L length    I tie          B bar line       K bar check (%)
//   M marker    S switch name  V switch value   . anything else, blanks
// The language server's outline is the reference: it is checked against
// the compiler (every note the compiler sounds stands on a note), then
// Vim and Neovim (editors/vim), Emacs (editors/emacs) and the VS Code grammar
// must read every example and fixture exactly as it does.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/compile.h"
#include "editors/editor_programs.h"
#include "compiler/score_places.h"
#include "melo/lsp/score_outline.h"
#include "support/file_text.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace melodine::testing {
namespace {

namespace fs = std::filesystem;
using Readings = std::map<std::string, std::vector<std::string>>;  // file -> one row a line

std::vector<std::string> outline_rows(const std::string& text) {
    const std::string letters = melo::lsp::outline_letters(text);
    const melo::lsp::LineIndex lines(text, melo::lsp::PositionEncoding::utf8);
    std::vector<std::string> rows;
    for (std::size_t l = 0; l < lines.line_count(); ++l) {
        if (l + 1 == lines.line_count() && lines.line_start(l) == text.size()) break;  // after the last break
        rows.push_back(letters.substr(lines.line_start(l), lines.line_end(l) - lines.line_start(l)));
    }
    return rows;
}

Readings parse_readings(const std::string& path) {
    std::ifstream in(path);
    Readings readings;
    std::string line, file;
    while (std::getline(in, line)) {
        if (line.rfind("FILE ", 0) == 0)
            file = line.substr(5), readings[file];
        else
            readings[file].push_back(line);
    }
    return readings;
}

std::vector<std::string> score_files() {
    std::vector<std::string> files;
    for (const char* folder : {"examples", "fuzz/scores", "tests/data", "editors/vscode/test/fixtures"})
        for (const auto& entry : fs::recursive_directory_iterator(source_path(folder)))
            if (entry.path().extension() == ".ftm") files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

void expect_same(const std::string& who, const Readings& got, const std::vector<std::string>& files,
                 const std::map<std::string, std::vector<std::string>>& reference) {
    for (const std::string& file : files) {
        const auto found = got.find(file);
        ASSERT_NE(found, got.end()) << who << " read nothing of " << file;
        const auto& want = reference.at(file);
        ASSERT_EQ(found->second.size(), want.size()) << who << ", " << file << ": lines";
        for (std::size_t l = 0; l < want.size(); ++l)
            EXPECT_EQ(found->second[l], want[l]) << who << ", " << file << " line " << l + 1;
    }
}

// Each editor's reading of the files, through its real program: Vim and
// Neovim run the same script over editors/vim's syntax.
Readings vim_readings(const std::string& program, const std::vector<std::string>& files,
                      const std::string& out) {
    const auto found = program_on_path(program);
    EXPECT_TRUE(found) << program << " (Debian's " << (program == "vim" ? "vim" : "neovim")
                       << " package) is needed";
    if (!found) return {};
    std::string list;
    for (const auto& f : files) list += f + "\n";
    std::vector<std::string> args = {"-u",    "NONE",
                                     "-i",    "NONE",
                                     "--cmd", "set rtp^=" + source_path("editors/vim"),
                                     "-c",    "filetype plugin on",
                                     "-c",    "syntax on",
                                     "-c",    "source " + source_path("tests/editors/vim_classes.vim")};
    // -n: no swap file beside the scores, which are the source tree's.
    const std::vector<std::string> quiet = program == "vim" ? std::vector<std::string>{"-N", "-Es", "-n"}
                                                            : std::vector<std::string>{"--headless", "-n"};
    args.insert(args.begin(), quiet.begin(), quiet.end());
    const RunResult run = run_binary(*found, args, fs::path(out).parent_path(),
                                     {{"MELODINE_FILES", list}, {"MELODINE_OUT", out}}, "/dev/null");
    EXPECT_EQ(run.status, 0) << program << ": " << run.err << std::ifstream(out).rdbuf();
    return parse_readings(out);
}

Readings emacs_readings(const std::vector<std::string>& files, const std::string& out) {
    const auto emacs = program_on_path("emacs");
    EXPECT_TRUE(emacs) << "Emacs (Debian's emacs-nox package) is needed";
    if (!emacs) return {};
    std::vector<std::string> args = {"--batch",
                                     "-l",
                                     source_path("editors/emacs/melodine.el"),
                                     "-l",
                                     source_path("tests/editors/emacs_classes.el"),
                                     out};
    args.insert(args.end(), files.begin(), files.end());
    const RunResult run = run_binary(*emacs, args, fs::path(out).parent_path());
    EXPECT_EQ(run.status, 0) << run.err;
    return parse_readings(out);
}

Readings textmate_readings(const std::vector<std::string>& files, const std::string& out) {
    const auto node = program_on_path("node");
    EXPECT_TRUE(node) << "Node.js is needed";
    if (!node) return {};
    std::vector<std::string> args = {source_path("tests/editors/textmate_classes.js"), out};
    args.insert(args.end(), files.begin(), files.end());
    const RunResult run = run_binary(*node, args, fs::path(out).parent_path());
    EXPECT_EQ(run.status, 0) << run.err;
    return parse_readings(out);
}

void expect_all_editors_agree(const std::vector<std::string>& files, const std::string& folder) {
    std::map<std::string, std::vector<std::string>> reference;
    for (const auto& f : files) reference[f] = outline_rows(file_text(f));
    expect_same("Vim", vim_readings("vim", files, folder + "/vim.txt"), files, reference);
    expect_same("Neovim", vim_readings("nvim", files, folder + "/nvim.txt"), files, reference);
    expect_same("Emacs", emacs_readings(files, folder + "/emacs.txt"), files, reference);
    expect_same("the VS Code grammar", textmate_readings(files, folder + "/textmate.txt"), files, reference);
}

// Lines worked out by hand, one letter a character.
struct Case {
    const char* line;
    const char* letters;
};

const Case kDegreeCases[] = {
    {".TEMPO 112 ; lively", "DDDDDD.PPP.C.CCCCCC"},
    {"  .title  Act 1: Dawn;x", "..DDDDDD..PPP.PP.PPPPCC"},
    {"M1|[INS=FLUTE,VEL=76,E]#3 0 +5/- | ; tune", "HHH.SSS.VVVVV.SSS.VV.O.AN.R.ONLL.B.C.CCCC"},
    {"   m2 : 1 2^2 T3", "...HH.H.N.NIN.LN"},
    {"M16|1", "HHHHN"},
    {"M17|1 2", "......."},
    {"M0|1 2", "......"},
    {"M-1|1", "....."},
    {"M+3|1", "HHHHN"},
    {"M010|1", "HHHHHN"},
    {"MODE 1", "......"},
    {"M1|[ INS = MY FLUTE , e ]1", "HHH..SSS...VV.VVVVV...O..N"},
    {"M1|[VEL=3|1 [T=3/4", "HHH.SSS.VBN..S.VVV"},
    {"M1|%1 P Q W X Y Z A 8", "HHHKN.M.M.N.N.N.N...."},
    {"M1|[=5]1", "HHH..V.N"},
    // The header runs to the first '|', or ':' outside brackets.
    {"M1[O=4]|1|", "HHHHHHHHNB"},
    {"M2[A:B]|1|", "HHHHHHHHNB"},
    {"M3[x]:5|", "HHHHHHNB"},
    {"M4[y:1 2|3|", "HHHHHH.HHNB"},
};

TEST(HighlightAgreement, HandWorkedLinesReadTheSameEverywhere) {
    TempDir dir(false);
    std::string degrees;
    std::vector<std::string> want;
    for (const Case& c : kDegreeCases) {
        degrees += std::string(c.line) + "\n";
        want.emplace_back(c.letters);
    }
    // Letter names: .LINE5 in the header, and one after the first voice
    // line, which changes nothing.
    const std::string letters = ".LINE5\nM1|C D 1 a W 0\n.LINE5\n";
    const std::vector<std::string> letters_want = {"DDDDDD", "HHHN.N...N.N.R", "DDDDDD"};
    const std::string late = "M1|1 C\n.LINE5\nM1|1 C\n";
    const std::vector<std::string> late_want = {"HHHN..", "DDDDDD", "HHHN.."};
    dir.write("degrees.ftm", degrees);
    dir.write("letters.ftm", letters);
    dir.write("late.ftm", late);
    for (const auto& [name, rows] : {std::pair{"degrees.ftm", want}, std::pair{"letters.ftm", letters_want},
                                     std::pair{"late.ftm", late_want}}) {
        EXPECT_EQ(outline_rows(file_text(dir.path() + "/" + name)), rows) << name;
    }
    expect_all_editors_agree(
        {dir.path() + "/degrees.ftm", dir.path() + "/letters.ftm", dir.path() + "/late.ftm"}, dir.path());
}

// Every note the compiler sounds stands on a character read as a note or
// a rest, and in a voice line that opens with a header.
void expect_notes_where_the_compiler_reads_them(const std::string& name, const std::string& text) {
    CompileInput input;
    input.score = text;
    const CompileResult result = compile(input);
    const std::string letters = melo::lsp::outline_letters(text);
    const ScorePlaces lines(text);
    for (const ScoreNote& note : result.music.notes) {
        const std::optional<SourceLine> line = lines.line(note.line);
        ASSERT_TRUE(line) << name << ": line " << note.line;
        const std::size_t at = line->start + note.column - 1;
        ASSERT_LT(at, text.size());
        EXPECT_TRUE(letters[at] == 'N' || letters[at] == 'R')
            << name << ":" << note.line << ":" << note.column << " '" << text[at] << "' read as "
            << letters[at];
        EXPECT_EQ(letters[line->start + text.substr(line->start).find_first_not_of(" \t")], 'H')
            << name << ":" << note.line;
    }
}

TEST(HighlightAgreement, TheOutlineReadsNotesWhereTheCompilerDoes) {
    for (const std::string& file : score_files())
        expect_notes_where_the_compiler_reads_them(file, file_text(file));
    // Each hand-worked line as a score of its own: an error in one line
    // keeps the compiler from storing the lines after it.
    for (const Case& c : kDegreeCases)
        expect_notes_where_the_compiler_reads_them(c.line, std::string(c.line) + "\n");
}

TEST(HighlightAgreement, EveryExampleAndFixtureReadsTheSameInEveryEditor) {
    TempDir dir(false);
    expect_all_editors_agree(score_files(), dir.path());
}

}  // namespace
}  // namespace melodine::testing
