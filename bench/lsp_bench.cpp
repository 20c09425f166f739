// From a change to its diagnostics: the real `melo lsp`, spawned as an
// editor spawns it, gets each bundled example and then edits of it; the
// time from writing a didChange to reading its publishDiagnostics is
// taken many times, with no debounce and with the default one.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bench_support.h"

namespace {

using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// Talks to the server over two pipes and times one change at a time. For each score and debounce
// setting, main starts a new Server, goes through initialize and didOpen, and waits for the
// diagnostics of version 1, so that start-up and the first compile stay out of the figures. A
// round then sends the full text and blocks in diagnostics_for until the answer with its version
// has come, so two changes are never under way together. With 40 rounds, 20 add the comment and 20
// remove it.
constexpr int kRounds = 40;

class Server {
public:
    Server(const std::string& melo, const std::string& debounce) {
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) std::exit(1);
        std::fflush(stdout);  // else the child's copy of it is written again
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::close(in[1]);
            ::close(out[0]);
            ::execl(melo.c_str(), melo.c_str(), "lsp", debounce.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        to_ = in[1];
        from_ = out[0];
    }
    // The server is told to end; were the pipe gone, its close ends it.
    ~Server() {
        send_text(R"({"jsonrpc":"2.0","id":999,"method":"shutdown"})");
        send_text(R"({"jsonrpc":"2.0","method":"exit"})");
        ::close(to_);
        ::close(from_);
        ::waitpid(pid_, nullptr, 0);
    }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    void send(const Json& message) {
        if (!send_text(message.dump())) std::exit(1);
    }
    bool send_text(std::string_view body) noexcept {
        char header[64];
        const int n = std::snprintf(header, sizeof header, "Content-Length: %zu\r\n\r\n", body.size());
        return ::write(to_, header, static_cast<std::size_t>(n)) == n &&
               ::write(to_, body.data(), body.size()) == static_cast<ssize_t>(body.size());
    }
    Json next() {
        for (;;) {
            const auto end = buffer_.find("\r\n\r\n");
            if (end != std::string::npos) {
                const std::size_t length = std::stoul(buffer_.substr(16, end - 16));
                if (buffer_.size() >= end + 4 + length) {
                    Json message = Json::parse(buffer_.substr(end + 4, length));
                    buffer_.erase(0, end + 4 + length);
                    return message;
                }
            }
            pollfd p{from_, POLLIN, 0};
            char chunk[1 << 16];
            if (::poll(&p, 1, 30000) <= 0) std::exit(1);
            const ssize_t n = ::read(from_, chunk, sizeof chunk);
            if (n <= 0) std::exit(1);
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }
    // The answer to request `id`; diagnostics published meanwhile are noted.
    Json answer_to(int64_t id) {
        for (;;) {
            Json m = next();
            if (m.contains("id") && m["id"] == id && !m.contains("method")) return m;
            if (m.value("method", "") == "textDocument/publishDiagnostics")
                published_ = m["params"]["version"].get<int64_t>();
        }
    }
    Json diagnostics_for(int64_t version) {
        if (published_ == version) return Json::object();
        for (;;) {
            Json m = next();
            if (m.value("method", "") == "textDocument/publishDiagnostics" &&
                m["params"]["version"] == version)
                return m;
        }
    }

    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int to_ = -1, from_ = -1;
    std::string buffer_;
    int64_t published_ = -1;
};

// Sorts its own copy, so ms keeps its order. For 40 values this is v[20], the upper of the two
// middle ones; v must not be empty.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
// For 40 values and p = 0.95 the index is 38, the second largest value. The min keeps p = 1 inside
// the vector.
double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

// A server that has the score open, with its first diagnostics in.
void open_score(Server& server, const std::string& uri, const std::string& text) {
    server.send({{"jsonrpc", "2.0"},
                 {"id", 1},
                 {"method", "initialize"},
                 {"params", {{"capabilities", Json::object()}}}});
    server.next();
    server.send(
        {{"jsonrpc", "2.0"},
         {"method", "textDocument/didOpen"},
         {"params",
          {{"textDocument", {{"uri", uri}, {"languageId", "ftm"}, {"version", 1}, {"text", text}}}}}});
    server.diagnostics_for(1);
}

// A didChange of the whole text, as JSON.
std::string change_body(const std::string& uri, int64_t version, const std::string& text) {
    const Json change = {
        {"jsonrpc", "2.0"},
        {"method", "textDocument/didChange"},
        {"params",
         {{"textDocument", {{"uri", uri}, {"version", version}}}, {"contentChanges", {{{"text", text}}}}}}};
    return change.dump();
}

void send_change(Server& server, const std::string& uri, int64_t version, const std::string& text) {
    if (!server.send_text(change_body(uri, version, text))) std::exit(1);
}

// A generated score's text, and its file's URI.
std::string scratch_text(const melodine::bench::ScoreOnDisk& score) {
    std::ifstream in(melodine::bench::scratch_dir() + "/" + score.name + ".ftm", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string scratch_uri(const melodine::bench::ScoreOnDisk& score) {
    return "file://" + melodine::bench::scratch_dir() + "/" + score.name + ".ftm";
}

// Milliseconds from each change to its diagnostics, `rounds` times: a
// comment typed at the end and taken away again, so the whole score is
// compiled each time.
std::vector<double> change_to_diagnostics(Server& server, const std::string& uri, const std::string& original,
                                          int rounds) {
    std::vector<double> ms;
    for (int round = 0; round < rounds; ++round) {
        const int64_t version = round + 2;
        // Made before the clock starts: an editor has its message at hand.
        const std::string body = change_body(uri, version, round % 2 == 0 ? original + "; x\n" : original);
        const auto start = Clock::now();
        if (!server.send_text(body)) std::exit(1);
        server.diagnostics_for(version);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return ms;
}

// The compiler's own time for the same score, median of five runs.
double melodine_ms(const std::string& dir, const std::string& name) {
    std::vector<double> ms;
    for (int i = 0; i < 5; ++i) {
        std::fflush(stdout);
        const auto start = Clock::now();
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (::chdir(dir.c_str()) != 0) ::_exit(127);
            if (std::freopen("/dev/null", "w", stdout) == nullptr) ::_exit(127);
            ::execl(MELODINE_BINARY, MELODINE_BINARY, name.c_str(), "/M0", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::exit(1);
    }
    return median(ms);
}

// The generated scores of the compile benchmarks: the server beside the
// compiler, and a hover and a completion asked for while a change of the
// largest compiles.
void generated_scores(const std::string& melo) {
    using melodine::bench::score_of;
    using melodine::bench::scratch_dir;
    std::printf("\nmeasure change-to-diagnostics on generated scores (median of the changes, debounce 0)\n");
    std::printf("%-14s %10s %12s %12s %8s  target\n", "score", "bytes", "server ms", "melodine ms", "ratio");
    double first_per_mb = 0;
    for (const int mb : {1, 10}) {
        const auto& score = score_of(mb);
        const std::string text = scratch_text(score);
        const std::string uri = scratch_uri(score);
        Server server(melo, "--debounce=0");
        open_score(server, uri, text);
        const double server_ms = median(change_to_diagnostics(server, uri, text, mb == 1 ? 10 : 5));
        const double compiler_ms = melodine_ms(scratch_dir(), score.name);
        const double per_mb = server_ms / (static_cast<double>(score.bytes) / (1 << 20));
        if (first_per_mb == 0) first_per_mb = per_mb;
        std::printf(
            "%-14s %10zu %12.1f %12.1f %8.2f  <= 1.5 x, under %d ms; %.1f ms per MB (%.2f x the 1 MB's)\n",
            (score.name + ".ftm").c_str(), score.bytes, server_ms, compiler_ms, server_ms / compiler_ms,
            mb == 1 ? 30 : 250, per_mb, per_mb / first_per_mb);
        if (mb != 10) continue;
        int64_t version = 100;
        for (const char* method : {"textDocument/hover", "textDocument/completion"}) {
            send_change(server, uri, ++version, text + "; " + method + "\n");
            // The change taken in (its 10 MB of JSON read), the compile under way.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            const auto start = Clock::now();
            const Json position = {{"line", 6}, {"character", 4}};
            const Json params = {{"textDocument", {{"uri", uri}}}, {"position", position}};
            server.send({{"jsonrpc", "2.0"}, {"id", 77}, {"method", method}, {"params", params}});
            server.answer_to(77);
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            std::printf("%-40s %8.1f ms  under 20\n",
                        (std::string(method + 13) + " during a 10 MB compile").c_str(), ms);
            server.diagnostics_for(version);
        }
    }
}

// The most the process has held resident so far, in MiB.
double peak_resident_mib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024;
    return 0;
}

// The server's memory for a 50 MB score: opened, compiled, then every
// feature an editor asks for of its own, against four times the text.
void large_document_memory(const std::string& melo) {
    using melodine::bench::score_of;
    const auto& score = score_of(50);
    const std::string text = scratch_text(score);
    const std::string uri = scratch_uri(score);
    Server server(melo, "--debounce=0");
    const auto start = Clock::now();
    open_score(server, uri, text);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double at_diagnostics = peak_resident_mib(server.pid());
    const Json doc = {{"uri", uri}};
    const Json position = {{"line", 1000000}, {"character", 4}};
    const Json range = {{"start", {{"line", 1000}, {"character", 0}}},
                        {"end", {{"line", 1100}, {"character", 0}}}};
    const std::pair<const char*, Json> asked[] = {
        {"textDocument/hover", {{"textDocument", doc}, {"position", position}}},
        {"textDocument/completion", {{"textDocument", doc}, {"position", position}}},
        {"textDocument/documentSymbol", {{"textDocument", doc}}},
        {"textDocument/foldingRange", {{"textDocument", doc}}},
        {"textDocument/semanticTokens/range", {{"textDocument", doc}, {"range", range}}},
    };
    int id = 300;
    for (const auto& [method, params] : asked) {
        server.send({{"jsonrpc", "2.0"}, {"id", ++id}, {"method", method}, {"params", params}});
        server.answer_to(id);
    }
    const double mib = static_cast<double>(score.bytes) / (1 << 20);
    const double peak = peak_resident_mib(server.pid());
    // An editor that sends the whole text at each change: the message is
    // read beside the text it replaces.
    send_change(server, uri, 2, text + "; x\n");
    server.diagnostics_for(2);
    const double changed = peak_resident_mib(server.pid());
    std::printf("\nmeasure the server's memory for a %.0f MiB score (peak resident)\n", mib);
    std::printf("%-40s %8.1f MiB  %.2f x the score, first diagnostics in %.2f s\n", "opened and compiled",
                at_diagnostics, at_diagnostics / mib, seconds);
    std::printf("%-40s %8.1f MiB  %.2f x the score  %s\n", "then hover, symbols, folding, tokens", peak,
                peak / mib, peak <= 4 * mib ? "under 4 x: met" : "under 4 x: MISSED");
    std::printf("%-40s %8.1f MiB  %.2f x the score  %s\n", "then the whole text changed", changed,
                changed / mib, changed <= 4 * mib ? "under 4 x: met" : "under 4 x: MISSED");
}

// A score under the size whose music is analysed whole: its bars and
// hints, its notes (worked out after the diagnostics, once the editor is
// quiet or a hover asks) and the analysis before, kept for the requests
// while a change compiles, take many times the text.
void analysed_document_memory(const std::string& melo) {
    using melodine::bench::score_of;
    const auto& score = score_of(10);
    const std::string t = scratch_text(score);
    const std::string uri = scratch_uri(score);
    // A note on the first voice's line: the first digit after its first bar line.
    const std::size_t line_start = t.find("\nM1|") + 1;
    const std::size_t bar_line = t.find('|', line_start + 3);
    const std::size_t note = t.find_first_of("1234567", bar_line);
    const int line =
        static_cast<int>(std::count(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(line_start), '\n'));
    const Json params = {{"textDocument", {{"uri", uri}}},
                         {"position", {{"line", line}, {"character", note - line_start}}}};
    Server server(melo, "--debounce=0");
    open_score(server, uri, t);
    const double opened = peak_resident_mib(server.pid());
    std::this_thread::sleep_for(std::chrono::seconds(2));  // its notes, once quiet
    const double noted = peak_resident_mib(server.pid());
    send_change(server, uri, 2, t + "; x\n");
    server.diagnostics_for(2);
    // A hover on a note straight after the diagnostics waits for the notes.
    const auto start = Clock::now();
    server.send({{"jsonrpc", "2.0"}, {"id", 500}, {"method", "textDocument/hover"}, {"params", params}});
    const Json hover = server.answer_to(500);
    const double hover_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    const double changed = peak_resident_mib(server.pid());
    const double mib = static_cast<double>(score.bytes) / (1 << 20);
    std::printf("%-40s %8.1f MiB  %.2f x the score\n", "a 10 MiB score opened", opened, opened / mib);
    std::printf("%-40s %8.1f MiB  %.2f x the score\n", "then its notes worked out", noted, noted / mib);
    std::printf("%-40s %8.1f MiB  %.2f x the score  %s\n", "then the whole text changed, a hover", changed,
                changed / mib, changed <= 4 * mib ? "under 4 x: met" : "under 4 x: MISSED");
    const bool on_a_note = hover.dump().find("(MIDI ") != std::string::npos;
    std::printf("%-40s %8.1f ms  (the notes of the change compiled first)%s\n",
                "a hover on a note after the change", hover_ms, on_a_note ? "" : " NOT ON A NOTE");
}

}  // namespace

int main(int argc, char** argv) try {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s MELO EXAMPLES_DIR\n", argv[0]);
        return 2;
    }
    const std::string melo = argv[1];
    std::vector<std::filesystem::path> scores;
    for (const auto& e : std::filesystem::directory_iterator(argv[2]))
        if (e.path().extension() == ".ftm") scores.push_back(e.path());
    std::sort(scores.begin(), scores.end());
    std::printf("measure change-to-diagnostics (median / 95th percentile of %d changes, ms)\n", kRounds);
    std::printf("%-14s %8s %18s %18s  target\n", "score", "bytes", "debounce 0", "debounce 5 (default)");
    for (const auto& score : scores) {
        std::ifstream in(score, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        const std::string original = text.str();
        const std::string uri = "file://" + std::filesystem::absolute(score).string();
        std::printf("%-14s %8zu", score.filename().c_str(), original.size());
        for (const char* debounce : {"--debounce=0", "--debounce=5"}) {
            Server server(melo, debounce);
            open_score(server, uri, original);
            const std::vector<double> ms = change_to_diagnostics(server, uri, original, kRounds);
            std::printf("   %7.2f / %7.2f", median(ms), percentile(ms, 0.95));
        }
        std::printf("  under 20\n");
    }
    generated_scores(melo);
    large_document_memory(melo);
    analysed_document_memory(melo);
    return 0;
} catch (const std::exception& e) {
    std::fprintf(stderr, "melo_lsp_bench: %s\n", e.what());
    return 1;
}
