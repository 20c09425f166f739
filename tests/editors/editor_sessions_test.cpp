// The recipes of editors/ in the real editors against the real server:
// Debian's Neovim (0.7, through vim.lsp.start_client) headless and Emacs
// with Eglot in batch open a score, show the server's diagnostics at
// their places, and ask for a hover and a completion. Every place is
// worked out by hand from the score below.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "editors/editor_programs.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace melodine::testing {
namespace {

using Json = nlohmann::json;

// Line 1: "M1|" 0-2, '[' 3, "INS=flute,VEL=80" 4-19, ']' 20, then 1 at
// 21, 2 at 23, 3 at 25, 4 at 27, '|' 28, 5 at 29 (G4, MIDI 67, a whole
// note). Line 2: 1 at 3, 2 at 5, K at 7 (an unknown character), 3 at 9,
// '|' at 10 ends a bar of three quarters where 4/4 asks for four.
const std::string kScore = ".TEMPO 100 ; brisk\nM1|[INS=flute,VEL=80]1 2 3 4|5---|\nM2|1 2 K 3|\n";
const std::string kInstrument(52, '\x01');

std::string melo() { return binary_path("src/melo/melo"); }

Json read_json(const std::string& path) {
    std::ifstream in(path);
    EXPECT_TRUE(in.good()) << path << " was not written";
    if (!in.good()) return Json::object();
    return Json::parse(in);
}

class EditorSession : public ::testing::Test {
protected:
    void SetUp() override {
        dir.write("song.ftm", kScore);
        dir.write("Flute.tmb", kInstrument);
    }
    TempDir dir{false};
};

TEST_F(EditorSession, NeovimStartsTheServerAndShowsWhatItSays) {
    const auto nvim = program_on_path("nvim");
    ASSERT_TRUE(nvim) << "Neovim (Debian's neovim package) is needed";
    // The user's init as the README's recipe has it.
    dir.write("init.vim", "set rtp^=" + source_path("editors/vim") + "\nlet g:melodine_melo = '" + melo() +
                              "'\nfiletype plugin on\nsyntax on\n");
    const RunResult run = run_binary(*nvim,
                                     {"--headless", "-u", "init.vim", "-i", "NONE", "-c",
                                      "luafile " + source_path("tests/editors/nvim_session.lua")},
                                     dir.path(),
                                     {{"MELODINE_SCORE", "song.ftm"},
                                      {"MELODINE_OUT", dir.path() + "/out.json"},
                                      {"MELODINE_HOVER_LINE", "1"},
                                      {"MELODINE_HOVER_CHARACTER", "29"},
                                      {"MELODINE_COMPLETE_LINE", "1"},
                                      {"MELODINE_COMPLETE_CHARACTER", "8"}});
    ASSERT_EQ(run.status, 0) << run.err;
    const Json seen = read_json(dir.path() + "/out.json");
    EXPECT_EQ(seen["filetype"], "ftm");
    EXPECT_EQ(seen["syntax"], "ftm");
    ASSERT_EQ(seen["clients"], Json::array({"melo"})) << seen.dump(1);

    struct Place {
        int line, col, end_col, severity;
    };
    // 1 error, 2 warning, 3 information (the hint beside the warning).
    const Place want[] = {{2, 7, 8, 1}, {2, 10, 11, 2}, {2, 10, 11, 3}};
    ASSERT_EQ(seen["diagnostics"].size(), std::size(want)) << seen["diagnostics"].dump(1);
    for (std::size_t i = 0; i < std::size(want); ++i) {
        const Json& d = seen["diagnostics"][i];
        EXPECT_EQ(d["line"], want[i].line) << i;
        EXPECT_EQ(d["end_line"], want[i].line) << i;
        EXPECT_EQ(d["col"], want[i].col) << i;
        EXPECT_EQ(d["end_col"], want[i].end_col) << i;
        EXPECT_EQ(d["severity"], want[i].severity) << i;
    }
    EXPECT_NE(seen["diagnostics"][0]["message"].get<std::string>().find("'K' : unknown character"),
              std::string::npos);

    EXPECT_EQ(seen["hover"]["range"],
              Json::parse(R"({"start":{"line":1,"character":29},"end":{"line":1,"character":30}})"));
    const std::string hover = seen["hover"]["contents"]["value"];
    EXPECT_NE(hover.find("**G4** (MIDI 67)"), std::string::npos) << hover;
    EXPECT_NE(hover.find("instrument: FLUTE"), std::string::npos) << hover;
    EXPECT_EQ(seen["completion"], Json::array({"FLUTE"}));
}

TEST_F(EditorSession, EmacsWithEglotStartsTheServerAndShowsWhatItSays) {
    const auto emacs = program_on_path("emacs");
    ASSERT_TRUE(emacs) << "Emacs (Debian's emacs-nox and elpa-eglot packages) is needed";
    const RunResult run = run_binary(
        *emacs,
        {"--batch", "--eval", "(setq melodine-melo \"" + melo() + "\")", "-l",
         source_path("editors/emacs/melodine.el"), "-l", source_path("tests/editors/emacs_session.el"),
         dir.path() + "/out.json", "song.ftm", "1", "29", "1", "8"},
        dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    const Json seen = read_json(dir.path() + "/out.json");
    EXPECT_EQ(seen["mode"], "ftm-mode");
    ASSERT_EQ(seen["managed"], true) << run.err;

    // Sorted by place; the warning and the hint share the bar line.
    const Json& d = seen["diagnostics"];
    ASSERT_EQ(d.size(), 3u) << d.dump(1);
    EXPECT_EQ(d[0]["start"], Json::array({2, 7}));
    EXPECT_EQ(d[0]["end"], Json::array({2, 8}));
    EXPECT_EQ(d[0]["type"], "eglot-error");
    std::vector<std::string> at_bar;
    for (int i : {1, 2}) {
        EXPECT_EQ(d[i]["start"], Json::array({2, 10})) << i;
        EXPECT_EQ(d[i]["end"], Json::array({2, 11})) << i;
        at_bar.push_back(d[i]["type"]);
    }
    std::sort(at_bar.begin(), at_bar.end());
    EXPECT_EQ(at_bar, (std::vector<std::string>{"eglot-note", "eglot-warning"}));

    EXPECT_NE(seen["hover"].get<std::string>().find("**G4** (MIDI 67)"), std::string::npos) << seen["hover"];
    EXPECT_EQ(seen["completion"], Json::array({"FLUTE"}));
    // The index names its groups for a score, not by the protocol's kinds.
    EXPECT_EQ(seen["index"], Json::array({"Header", "Voices", "Lines"}));
}

// Neovim 0.8 and later have vim.lsp.start, which Debian 12's 0.7 lacks:
// with one put in its place, the plugin hands it the server's command,
// the score's folder and the buffer, and starts nothing else.
TEST_F(EditorSession, NeovimsNewerClientIsAskedWhereItExists) {
    const auto nvim = program_on_path("nvim");
    ASSERT_TRUE(nvim) << "Neovim (Debian's neovim package) is needed";
    dir.write("init.vim",
              "lua vim.lsp.start = function(config, opts) vim.g.started = "
              "vim.fn.json_encode({ config = config, opts = opts }) return 1 end\n"
              "set rtp^=" +
                  source_path("editors/vim") + "\nlet g:melodine_melo = '" + melo() +
                  "'\nfiletype plugin on\n");
    const RunResult run = run_binary(
        *nvim,
        {"--headless", "-u", "init.vim", "-i", "NONE", "song.ftm", "-c",
         "call writefile([g:started, len(v:lua.vim.lsp.get_active_clients())], 'out.txt')", "-c", "qa!"},
        dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    std::ifstream in(dir.path() + "/out.txt");
    std::string started, clients;
    ASSERT_TRUE(std::getline(in, started)) << "vim.lsp.start was not called";
    std::getline(in, clients);
    const Json call = Json::parse(started);
    EXPECT_EQ(call["config"]["name"], "melo");
    EXPECT_EQ(call["config"]["cmd"], Json::array({melo(), "lsp"}));
    EXPECT_EQ(call["config"]["root_dir"], dir.path());
    EXPECT_EQ(call["opts"]["bufnr"], 1);
    EXPECT_EQ(clients, "0") << "a client of its own was started too";
}

// Vim has no client of its own; with vim-lsp (which Debian does not
// package) the plugin registers the server when vim-lsp asks. A stand-in
// for vim-lsp's lsp#register_server records what it is given.
TEST_F(EditorSession, VimRegistersTheServerWithVimLsp) {
    const auto vim = program_on_path("vim");
    ASSERT_TRUE(vim) << "Vim (Debian's vim package) is needed";
    std::filesystem::create_directories(dir.path() + "/stand-in/autoload");
    dir.write("stand-in/autoload/lsp.vim",
              "function! lsp#register_server(info) abort\n"
              "  let g:registered = a:info\n"
              "endfunction\n");
    dir.write("vimrc", "set nocompatible\nset rtp^=" + source_path("editors/vim") +
                           "\nset rtp^=" + dir.path() + "/stand-in\nlet g:melodine_melo = '" + melo() +
                           "'\nfiletype plugin on\n");
    const RunResult run = run_binary(
        *vim,
        {"-N", "-Es", "-u", "vimrc", "-i", "NONE", "-c", "doautocmd User lsp_setup", "-c",
         std::string(
             "call writefile([json_encode({'name': g:registered.name, 'cmd': g:registered.cmd({}), ") +
             "'allowlist': g:registered.allowlist})], 'out.json')",
         "-c", "qa!"},
        dir.path(), {}, "/dev/null");
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    const Json seen = read_json(dir.path() + "/out.json");
    EXPECT_EQ(seen["name"], "melo");
    EXPECT_EQ(seen["cmd"], Json::array({melo(), "lsp"}));
    EXPECT_EQ(seen["allowlist"], Json::array({"ftm"}));
}

// `melo check` in the editors' own lists: K at line 3 column 8, the bar
// line ending the short bar at column 11 (the warning and its note).
struct Message {
    int line, column;
    const char* vim_type;
    int emacs_type;  // 2 error, 1 warning, 0 note
};
const Message kChecked[] = {{3, 8, "e", 2}, {3, 11, "w", 1}, {3, 11, "n", 0}};

TEST_F(EditorSession, VimsQuickfixListTellsErrorsWarningsAndNotesApart) {
    const auto nvim = program_on_path("nvim");
    ASSERT_TRUE(nvim) << "Neovim (Debian's neovim package) is needed";
    dir.write("init.vim", "set rtp^=" + source_path("editors/vim") + "\nfiletype plugin on\n");
    const std::string melo_folder = std::filesystem::path(melo()).parent_path().string();
    const RunResult run = run_binary(*nvim,
                                     {"--headless", "-u", "init.vim", "-i", "NONE", "-c",
                                      "luafile " + source_path("tests/editors/nvim_make.lua")},
                                     dir.path(),
                                     {{"PATH", melo_folder + ":" + std::getenv("PATH")},
                                      {"MELODINE_SCORE", "song.ftm"},
                                      {"MELODINE_OUT", dir.path() + "/out.json"}});
    ASSERT_EQ(run.status, 0) << run.err;
    const Json seen = read_json(dir.path() + "/out.json");
    EXPECT_EQ(seen["compiler"], "melo");
    ASSERT_EQ(seen["items"].size(), std::size(kChecked)) << seen.dump(1);
    for (std::size_t i = 0; i < std::size(kChecked); ++i) {
        const Json& item = seen["items"][i];
        EXPECT_EQ(item["file"], "song.ftm") << i;
        EXPECT_EQ(item["line"], kChecked[i].line) << i;
        EXPECT_EQ(item["col"], kChecked[i].column) << i;
        EXPECT_EQ(item["type"], kChecked[i].vim_type) << i;
    }
}

TEST_F(EditorSession, EmacsCompilationModeReadsMeloCheck) {
    const auto emacs = program_on_path("emacs");
    ASSERT_TRUE(emacs) << "Emacs (Debian's emacs-nox package) is needed";
    const RunResult check = run_binary(melo(), {"check", "song.ftm"}, dir.path());
    ASSERT_EQ(check.status, 1);
    dir.write("check.txt", check.err);
    const RunResult run =
        run_binary(*emacs,
                   {"--batch", "-l", source_path("editors/emacs/melodine.el"), "-l",
                    source_path("tests/editors/emacs_compile.el"), dir.path() + "/out.json", "check.txt"},
                   dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    const Json seen = read_json(dir.path() + "/out.json");
    ASSERT_EQ(seen.size(), std::size(kChecked)) << seen.dump(1) << "\n" << check.err;
    for (std::size_t i = 0; i < std::size(kChecked); ++i) {
        EXPECT_EQ(seen[i]["file"], "song.ftm") << i;
        EXPECT_EQ(seen[i]["line"], kChecked[i].line) << i;
        EXPECT_EQ(seen[i]["column"], kChecked[i].column) << i;
        EXPECT_EQ(seen[i]["type"], kChecked[i].emacs_type) << i;
    }
}

}  // namespace
}  // namespace melodine::testing
