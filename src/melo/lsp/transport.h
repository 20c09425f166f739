// The base protocol's framing: a header block ("Content-Length: N", then
// an empty line; lines end with "\r\n", a bare "\n" is taken too), then N
// bytes of JSON.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace melo::lsp {

enum class ReadStatus {
    message,    // `body` holds one message's bytes
    malformed,  // a header block without a usable length, or a body too large; `why` says which
    end,        // the input has ended
};

class MessageReader {
public:
    explicit MessageReader(int fd, std::size_t max_body = kDefaultMaxBody) : fd_(fd), max_body_(max_body) {}

    ReadStatus read(std::string& body, std::string& why);

    static constexpr std::size_t kDefaultMaxBody = std::size_t{256} << 20;

private:
    bool fill();  // false at the end of the input
    bool read_line(std::string& line);
    bool read_exact(std::size_t n, std::string* into);

    int fd_;
    std::size_t max_body_;
    std::string buffer_;
    std::size_t at_ = 0;
};

// Writes one framed message whole; false when the output is gone.
bool write_message(int fd, std::string_view body);

}  // namespace melo::lsp
