/*
 * Frames messages over file descriptors. A read gathers header lines up to an empty one, then
 * takes as many body bytes as Content-Length gave. Line and body reading share one buffer and a
 * cursor, and refill it only once the cursor has reached its end. Bytes that arrive beyond a
 * message therefore stay buffered for the next read, so one reader must serve the descriptor
 * throughout.
 */
#include "melo/lsp/transport.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "platform/console.h"

namespace melo::lsp {

namespace {

constexpr std::size_t kChunk = 1 << 16;
constexpr std::size_t kMaxHeaderLine = 1 << 12;

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal with three iterators would run past a
    // shorter `b`.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // The casts matter: std::tolower is undefined for a negative char.
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

// Drops the bytes before the cursor, then grows the buffer by a chunk and shrinks it to what was
// read: 10 unread bytes and a read of 300 leave 310.
bool MessageReader::fill() {
    if (at_ > 0) {
        buffer_.erase(0, at_);
        at_ = 0;
    }
    const std::size_t old = buffer_.size();
    buffer_.resize(old + kChunk);
    const std::size_t n = melodine::read_some(fd_, buffer_.data() + old, kChunk);
    buffer_.resize(old + n);
    return n > 0;
}

// A header line without its line end; an over-long one is cut, its rest
// dropped, so that a stream of garbage cannot grow the buffer.
bool MessageReader::read_line(std::string& line) {
    line.clear();
    for (;;) {
        const auto nl = buffer_.find('\n', at_);
        if (nl != std::string::npos) {
            line.append(buffer_, at_, std::min(nl - at_, kMaxHeaderLine));
            at_ = nl + 1;
            // Done after the append, so a "\r" that ended one chunk is removed even when its "\n"
            // came in the next.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return true;
        }
        if (line.size() < kMaxHeaderLine)
            line.append(buffer_, at_, std::min(buffer_.size() - at_, kMaxHeaderLine - line.size()));
        at_ = buffer_.size();
        if (!fill()) return false;
    }
}

// With a null `into` the bytes are consumed and dropped; a zero `n` succeeds without reading.
bool MessageReader::read_exact(std::size_t n, std::string* into) {
    if (into != nullptr) {
        into->clear();
        into->reserve(n);
    }
    while (n > 0) {
        if (at_ == buffer_.size() && !fill()) return false;
        const std::size_t take = std::min(n, buffer_.size() - at_);
        if (into != nullptr) into->append(buffer_, at_, take);
        at_ += take;
        n -= take;
    }
    return true;
}

ReadStatus MessageReader::read(std::string& body, std::string& why) {
    std::string line;
    bool have_length = false, bad_length = false, any_line = false;
    std::size_t length = 0;
    for (;;) {
        if (!read_line(line)) return ReadStatus::end;
        if (line.empty()) {
            if (any_line) break;
            continue;  // blank lines between messages are passed over
        }
        any_line = true;
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::string_view name = trim(std::string_view(line).substr(0, colon));
        const std::string_view value = trim(std::string_view(line).substr(colon + 1));
        if (!equal_ignoring_case(name, "Content-Length")) continue;
        const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), length);
        // The whole value must be digits that fit: "12x" stops early, "-5" and an empty value do
        // not parse. A repeated header replaces the verdict of the one before.
        have_length = ec == std::errc() && end == value.data() + value.size();
        bad_length = !have_length;
    }
    if (!have_length) {
        why = bad_length ? "the Content-Length is not a number" : "a header without Content-Length";
        return ReadStatus::malformed;
    }
    if (length > max_body_) {
        // The body is skipped chunk by chunk, never stored, so the next read starts at the
        // following header.
        if (!read_exact(length, nullptr)) return ReadStatus::end;
        why = "a message of " + std::to_string(length) + " bytes, more than the " +
              std::to_string(max_body_) + " taken";
        return ReadStatus::malformed;
    }
    if (!read_exact(length, &body)) return ReadStatus::end;
    return ReadStatus::message;
}

bool write_message(int fd, std::string_view body) {
    const std::string header = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    // A failed header write stops the body from being sent.
    return melodine::write_all(fd, header.data(), header.size()) &&
           melodine::write_all(fd, body.data(), body.size());
}

}  // namespace melo::lsp
