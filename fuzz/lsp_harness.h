// Arbitrary messages through the real language server: the input is split
// at each 0x1E byte into message bodies, each framed as a client frames
// it, after an initialize; or, when it starts with 'R', given unframed, so
// that the framing is tried too. The server must answer or refuse every
// message and end at the end of its input, never crash or hang. Shared by
// the libFuzzer target and the regression test.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "melo/lsp/message_parse.h"
#include "melo/lsp/server.h"

namespace melodine::fuzzing {

[[noreturn]] inline void lsp_fail(const char* what) {
    std::fprintf(stderr, "lsp harness: %s\n", what);
    std::abort();
}

// An exit ends the server before its input does: its reading thread would
// still hold the pipe the harness closes. Exits are left out.
inline bool is_exit(const std::string& body) {
    const nlohmann::json m = nlohmann::json::parse(body, nullptr, false);
    if (!m.is_object()) return false;
    const auto method = m.find("method");
    return method != m.end() && method->is_string() && *method == "exit";
}

inline std::string framed(const std::string& body) {
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The server reads a message's longest string apart from the rest (from
// 64 KB, which no input here reaches): read apart whatever its length, the
// value is the library's, and what the library refuses is refused.
inline void read_as_the_library_reads(const std::string& body) {
    const nlohmann::json expected = nlohmann::json::parse(body, nullptr, false);
    const nlohmann::json got = melo::lsp::parse_message(body, 0);
    if (expected.is_discarded() != got.is_discarded() || (!got.is_discarded() && got != expected))
        lsp_fail("a long string read apart gives another value than the library's");
}

// The bytes the server reads for an input; empty when it is to be skipped.
inline std::string lsp_stream(const uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::string stream =
        framed(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"capabilities":{}}})");
    if (!input.empty() && input[0] == 'R') {
        if (input.find("exit") != std::string::npos) return {};
        return stream + input.substr(1);
    }
    std::size_t start = 0, count = 0;
    while (start <= input.size() && count < 200) {
        std::size_t end = input.find('\x1e', start);
        if (end == std::string::npos) end = input.size();
        const std::string body = input.substr(start, end - start);
        read_as_the_library_reads(body);
        if (!is_exit(body)) stream += framed(body);
        start = end + 1;
        ++count;
    }
    return stream;
}

// Returns the server's exit status, -1 for a skipped input.
inline int serve_messages(const uint8_t* data, std::size_t size) {
    const std::string stream = lsp_stream(data, size);
    if (stream.empty()) return -1;
    static const int sink = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    int in[2];
    if (::pipe(in) != 0) lsp_fail("no pipe");
    // The whole input goes in first: at most 16 KB and its frames fit the pipe.
    ::fcntl(in[1], F_SETPIPE_SZ, 1 << 20);
    std::size_t done = 0;
    while (done < stream.size()) {
        const ssize_t n = ::write(in[1], stream.data() + done, stream.size() - done);
        if (n <= 0) lsp_fail("the input does not fit the pipe");
        done += static_cast<std::size_t>(n);
    }
    ::close(in[1]);
    int status = 0;
    {
        melo::lsp::ServerOptions options;
        options.debounce = std::chrono::milliseconds(0);
        const char* tmp = std::getenv("TMPDIR");
        options.working_folder = tmp != nullptr ? tmp : "/tmp";
        melo::lsp::Server server(in[0], sink, options);
        status = server.run();  // ends at the end of the input: its reader is done with the pipe
    }
    ::close(in[0]);
    if (status != 0 && status != 1) lsp_fail("an exit status other than 0 or 1");
    return status;
}

}  // namespace melodine::fuzzing
