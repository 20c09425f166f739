// Writing a command's output files: under a temporary name beside the
// target, renamed over it only when every byte is written, so that a
// failure never leaves half a file under the real name.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace melo {

// Writes `bytes` to `path` that way, with the permissions a new file gets
// under the umask. On failure returns false and leaves a sentence naming
// the file in `error`; the temporary file is gone.
bool write_file_replacing(const std::string& path, std::span<const uint8_t> bytes, std::string& error);

// The whole content of a file; false with a sentence naming it in `error`.
bool read_whole_file(const std::string& path, std::string& bytes, std::string& error);

}  // namespace melo
