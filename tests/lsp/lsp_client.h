// A scripted editor: starts the real `melo lsp` on pipes and talks to it
// as an editor would, with a time limit on every wait so that a server
// that hangs fails the test instead of stopping it.
#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "support/run_binary.h"

namespace melodine::testing {

using Json = nlohmann::json;

inline std::string melo_binary() { return binary_path("src/melo/melo"); }

class LspClient {
public:
    // `log`, when given, is the file the server's standard error goes to.
    explicit LspClient(const std::string& directory, const std::vector<std::string>& args = {"lsp"},
                       const std::string& log = "") {
        int to_server[2], from_server[2];
        if (::pipe(to_server) != 0 || ::pipe(from_server) != 0) return;
        ::signal(SIGPIPE, SIG_IGN);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(to_server[0], 0);
            ::dup2(from_server[1], 1);
            ::close(to_server[1]);
            ::close(from_server[0]);
            if (!log.empty()) {
                const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (fd < 0 || ::dup2(fd, 2) < 0) ::_exit(127);
            }
            exec_in(directory, melo_binary(), args, {});
        }
        ::close(to_server[0]);
        ::close(from_server[1]);
        in_ = to_server[1];
        out_ = from_server[0];
    }
    ~LspClient() {
        if (in_ >= 0) ::close(in_);
        if (out_ >= 0) ::close(out_);
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    LspClient(const LspClient&) = delete;
    LspClient& operator=(const LspClient&) = delete;

    // Raw bytes, framing included: for the malformed cases.
    bool send_bytes(const std::string& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(in_, bytes.data() + done, bytes.size() - done);
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }
    bool send(const Json& message) {
        const std::string body = message.dump();
        return send_bytes("Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    }
    bool request(int id, const std::string& method, const Json& params) {
        return send({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}});
    }
    bool notify(const std::string& method, const Json& params) {
        return send({{"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
    }
    // didOpen of a score, version 1.
    bool open(const std::string& uri, const std::string& text) {
        return notify(
            "textDocument/didOpen",
            {{"textDocument", {{"uri", uri}, {"languageId", "ftm"}, {"version", 1}, {"text", text}}}});
    }

    // The next message, or none when the server ended or the time ran out.
    std::optional<Json> next(std::chrono::milliseconds limit = std::chrono::seconds(60)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            if (auto message = take_message()) return message;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
            char buffer[1 << 16];
            const ssize_t n = ::read(out_, buffer, sizeof buffer);
            if (n <= 0) return std::nullopt;
            buffer_.append(buffer, static_cast<std::size_t>(n));
        }
    }
    // The response to the request `id`, passing over notifications.
    std::optional<Json> response(int id, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
        while (auto message = next(limit)) {
            if (message->contains("id") && (*message)["id"] == id) return message;
            others.push_back(*message);
        }
        return std::nullopt;
    }
    // The next notification of `method`, passing over anything else.
    std::optional<Json> notification(const std::string& method,
                                     std::chrono::milliseconds limit = std::chrono::seconds(60)) {
        while (auto message = next(limit)) {
            if (message->value("method", "") == method) return message;
            others.push_back(*message);
        }
        return std::nullopt;
    }

    // The exit status, or -1 when the server is still running after the limit.
    int wait_exit(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            int raw = 0;
            if (::waitpid(pid_, &raw, WNOHANG) == pid_) {
                exited_ = true;
                return shell_status(raw);
            }
            ::usleep(10000);
        }
        return -1;
    }
    void close_input() {
        ::close(in_);
        in_ = -1;
    }

    std::vector<Json> others;  // messages passed over while waiting

private:
    std::optional<Json> take_message() {
        const auto header_end = buffer_.find("\r\n\r\n");
        if (header_end == std::string::npos) return std::nullopt;
        const auto at = buffer_.find("Content-Length: ");
        if (at == std::string::npos || at > header_end)
            return Json("bad header: " + buffer_.substr(0, header_end));
        const std::size_t length = std::stoul(buffer_.substr(at + 16, header_end - at - 16));
        if (buffer_.size() < header_end + 4 + length) return std::nullopt;
        Json message = Json::parse(buffer_.substr(header_end + 4, length), nullptr, false);
        buffer_.erase(0, header_end + 4 + length);
        return message;
    }

    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
    bool exited_ = false;
    std::string buffer_;
};

// The document's identifier, and a position in it, as params.
inline Json at(const std::string& uri, int line, int character) {
    return {{"textDocument", {{"uri", uri}}}, {"position", {{"line", line}, {"character", character}}}};
}
inline Json range(int l0, int c0, int l1, int c1) {
    return {{"start", {{"line", l0}, {"character", c0}}}, {"end", {{"line", l1}, {"character", c1}}}};
}

// The result of request `id`, answered without an error; null when no
// answer came.
inline Json result_of(LspClient& client, int id, const std::string& method, const Json& params) {
    EXPECT_TRUE(client.request(id, method, params));
    const auto reply = client.response(id);
    EXPECT_TRUE(reply) << method;
    if (!reply) return nullptr;
    EXPECT_FALSE(reply->contains("error")) << reply->dump();
    return (*reply)["result"];
}

// The usual start of a session: initialize (request 1), initialized, and
// `text` opened as `uri`, version 1.
inline void initialize_and_open(LspClient& client, const std::string& uri, const std::string& text) {
    ASSERT_TRUE(client.request(
        1, "initialize", {{"processId", nullptr}, {"rootUri", nullptr}, {"capabilities", Json::object()}}));
    ASSERT_TRUE(client.response(1));
    ASSERT_TRUE(client.notify("initialized", Json::object()));
    ASSERT_TRUE(client.open(uri, text));
}

}  // namespace melodine::testing
