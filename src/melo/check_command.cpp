// melo check SCORE... [--werror] [--json]
#include <cstdio>
#include <functional>
#include <nlohmann/json.hpp>

#include "melo/arguments.h"
#include "melo/commands_list.h"
#include "melo/findings.h"

namespace melo {

namespace {

constexpr std::string_view kUsage = "usage: melo check [--werror] [--json] SCORE...\n";
constexpr std::string_view kDetails =
    "Compiles each score in memory and prints every diagnostic on standard error as\n"
    "  path:line:column: error|warning: text [61nn]\n"
    "with the bar counted within its voice, then `note:` lines for the mistakes the\n"
    "compiler takes silently (a cut line, a voice header that swallows music, an\n"
    "unplayed last note, a key read otherwise, an ignored header line, a bar that\n"
    "does not add up). Nothing is written.\n\n"
    "  --werror  warnings and notes count as errors\n"
    "  --json    one JSON document on standard output instead\n\n"
    "Exit status: 0, 1 after an error, 2 for a wrong command line.\n";

// Score bytes and texts are not always UTF-8; the JSON keeps them
// readable: UTF-8 as it is, anything else read as Latin-1.
std::string as_text(const std::string& bytes) {
    if (melodine::valid_utf8(bytes)) return bytes;
    std::string out;
    for (const unsigned char c : bytes) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

nlohmann::json finding_json(const Finding& f) {
    nlohmann::json j;
    j["severity"] = kind_name(f.kind);
    j["line"] = f.line;
    j["column"] = f.column == 0 ? nlohmann::json(nullptr) : nlohmann::json(f.column);
    j["code"] = f.number ? nlohmann::json(*f.number) : nlohmann::json(nullptr);
    j["voice"] = f.voice ? nlohmann::json("M" + std::to_string(*f.voice + 1)) : nlohmann::json(nullptr);
    j["bar"] = f.bar ? nlohmann::json(*f.bar) : nlohmann::json(nullptr);
    j["message"] = as_text(f.text);
    if (!f.hint.empty()) j["hint"] = f.hint;
    if (!f.fix.empty()) {
        nlohmann::json edits = nlohmann::json::array();
        const auto place = [](const melodine::FilePlace& p) {
            return nlohmann::json{{"line", p.line}, {"column", p.column}, {"offset", p.offset}};
        };
        for (const melodine::TextEdit& e : f.fix)
            edits.push_back({{"from", place(e.from)}, {"to", place(e.to)}, {"text", as_text(e.text)}});
        j["fix"] = {{"title", f.fix_title}, {"edits", std::move(edits)}};
    }
    return j;
}

// `j` as nlohmann's dump(2) writes it `depth` levels deep: its lines
// after the first indented as far. No string in it holds a raw newline.
void append_indented(std::string& out, const nlohmann::json& j, std::size_t depth) {
    const std::string text = j.dump(2);
    const std::string indent(2 * depth, ' ');
    for (const char c : text) {
        out += c;
        if (c == '\n') out += indent;
    }
}

// One score's entry of the document's "files", as the whole document's
// dump(2) writes it, without a tree of every finding: a score with a
// finding on every line would take many times its text. `flush` is
// called after each finding, with `out` holding what is not yet written.
void append_file_json(std::string& out, const std::string& path, const CompiledScore& score,
                      const std::function<void(std::string&)>& flush) {
    out += "    {\n      \"diagnostics\": [";
    bool first = true;
    for_each_finding(score, [&](const Finding& f) {
        out += first ? "\n        " : ",\n        ";
        first = false;
        append_indented(out, finding_json(f), 4);
        flush(out);
    });
    out += first ? "]" : "\n      ]";
    out += ",\n      \"path\": " + nlohmann::json(as_text(path)).dump() + "\n    }";
}

void append_failed_file_json(std::string& out, const std::string& path, const std::string& error) {
    out += "    ";
    append_indented(out, {{"error", as_text(error)}, {"path", as_text(path)}}, 2);
}

void print_json_head(const FindingCounts& total) {
    std::printf("{\n  \"errors\": %d,\n  \"files\": [\n", total.errors);
}

void print_json_tail(const FindingCounts& total, bool failed) {
    std::printf("\n  ],\n  \"notes\": %d,\n  \"ok\": %s,\n  \"warnings\": %d\n}\n", total.notes,
                failed ? "false" : "true", total.warnings);
}

void write_out(std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    text.clear();
}

bool fails(const FindingCounts& c, bool werror) {
    return c.errors > 0 || (werror && (c.warnings > 0 || c.notes > 0));
}

}  // namespace

int run_check(const Arguments& args) {
    const ParsedArguments p = parse_arguments(args, {{"--werror"}, {"--json"}});
    if (p.help) return print_help(kUsage, kDetails);
    if (!p.error.empty()) return usage_error("check", kUsage, p.error);
    if (p.operands.empty()) return usage_error("check", kUsage, "no score given");
    const bool werror = p.has("--werror"), json = p.has("--json");
    // The document's totals come before its files: with one score they are
    // known once it is compiled, and its findings are written as they come;
    // with several, the files' text waits for the last.
    const bool streamed = json && p.operands.size() == 1;

    std::string files;
    FindingCounts total;
    bool failed = false, head_written = false;
    for (const std::string& path : p.operands) {
        if (!files.empty()) files += ",\n";
        CompiledScore score;
        std::string error;
        if (!compile_score_file(path, score, error, {.notes = false, .module = false, .bars = false})) {
            if (json)
                append_failed_file_json(files, path, error);
            else
                std::fprintf(stderr, "melo: %s\n", error.c_str());
            failed = true;
            continue;
        }
        if (!json) {
            total.add(print_findings(path, score));
            continue;
        }
        total.add(count_findings(score));
        if (streamed) {
            print_json_head(total);
            head_written = true;
        }
        append_file_json(
            files, path, score, streamed ? write_out : [](std::string&) {});
    }
    failed = failed || fails(total, werror);
    if (json) {
        if (!head_written) print_json_head(total);
        write_out(files);
        print_json_tail(total, failed);
    }
    return failed ? kExitFailure : kExitOk;
}

}  // namespace melo
