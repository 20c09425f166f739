// melo check SCORE... [--werror] [--json]
#include <cstdio>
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

}  // namespace

int run_check(const Arguments& args) {
    const ParsedArguments p = parse_arguments(args, {{"--werror"}, {"--json"}});
    if (p.help) return print_help(kUsage, kDetails);
    if (!p.error.empty()) return usage_error("check", kUsage, p.error);
    if (p.operands.empty()) return usage_error("check", kUsage, "no score given");
    const bool werror = p.has("--werror"), json = p.has("--json");

    nlohmann::json files = nlohmann::json::array();
    FindingCounts total;
    bool failed = false;
    for (const std::string& path : p.operands) {
        CompiledScore score;
        std::string error;
        nlohmann::json file;
        file["path"] = as_text(path);
        if (!compile_score_file(path, score, error, {.notes = false, .module = false})) {
            if (!json) std::fprintf(stderr, "melo: %s\n", error.c_str());
            file["error"] = as_text(error);
            files.push_back(file);
            failed = true;
            continue;
        }
        std::vector<Finding> findings = score_findings(score);
        const FindingCounts c = json ? count_findings(findings) : print_findings(path, findings);
        total.errors += c.errors;
        total.warnings += c.warnings;
        total.notes += c.notes;
        file["diagnostics"] = nlohmann::json::array();
        for (const Finding& f : findings) file["diagnostics"].push_back(finding_json(f));
        files.push_back(file);
    }
    failed = failed || total.errors > 0 || (werror && (total.warnings > 0 || total.notes > 0));
    if (json) {
        nlohmann::json doc;
        doc["files"] = files;
        doc["errors"] = total.errors;
        doc["warnings"] = total.warnings;
        doc["notes"] = total.notes;
        doc["ok"] = !failed;
        std::printf("%s\n", doc.dump(2).c_str());
    }
    return failed ? kExitFailure : kExitOk;
}

}  // namespace melo
