// Reading a whole file that must be a regular one of bounded size.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace melodine {

// The most an input read whole may hold: the compiler's file positions
// and reads are 32-bit, so no score can be larger.
inline constexpr uint64_t kMaxInputBytes = 0xFFFFFFFFu;
inline constexpr const char* kMaxInputText = "an input can be (at most 4294967295)";

// Reads all of `path`. Refuses, with `error` starting with the path, what
// cannot be opened, is a directory or no regular file (a device, a pipe:
// opening one does not wait for a writer), or holds more than `limit`
// bytes ("N bytes, more than LIMIT_TEXT"), before reading it.
bool read_regular_file(const std::string& path, uint64_t limit, const std::string& limit_text,
                       std::vector<uint8_t>& bytes, std::string& error);
// The same into a string, for text kept as it is read.
bool read_regular_file(const std::string& path, uint64_t limit, const std::string& limit_text,
                       std::string& bytes, std::string& error);

// At most the first `count` bytes of `path`, which must be a regular file
// (refused as above otherwise).
bool read_regular_file_start(const std::string& path, std::size_t count, std::vector<uint8_t>& bytes,
                             std::string& error);

}  // namespace melodine
