// Reading a whole file that must be a regular one of bounded size.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace melodine {

// Reads all of `path`. Refuses, with `error` starting with the path, what
// cannot be opened, is a directory or no regular file (a device, a pipe:
// opening one does not wait for a writer), or holds more than `limit`
// bytes ("N bytes, more than LIMIT_TEXT"), before reading it.
bool read_regular_file(const std::string& path, uint64_t limit, const std::string& limit_text,
                       std::vector<uint8_t>& bytes, std::string& error);

}  // namespace melodine
