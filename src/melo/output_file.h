// Writing a command's output files: under a temporary name beside the
// target, renamed over it only when every byte is written, so that a
// failure never leaves half a file under the real name.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/pending_file.h"

namespace melo {

// Writes `bytes` to `path` that way (platform/output_file.h: unnamed until
// complete; a replaced file keeps its permission bits). On failure returns
// false and leaves a sentence naming the file in `error`.
bool write_file_replacing(const std::string& path, std::span<const uint8_t> bytes, std::string& error);

// True when `output` names the file `input` (also through another path or
// a link), with `error` "OUTPUT: is the WHAT being read; it is not
// overwritten", as the module tools refuse it.
bool output_is_input(const std::string& input, const std::string& output, const char* what,
                     std::string& error);

// The whole content of a regular file of at most 4 GiB; false with a
// sentence naming it in `error` (a device or a pipe is refused at once).
bool read_whole_file(const std::string& path, std::string& bytes, std::string& error);

// True when the file name `path` ends in `extension` (given in lower case,
// with its dot) in any case: "OUT.PNG" names a PNG as "out.png" does.
bool has_extension(std::string_view path, std::string_view extension);

// A file that another library writes by name (a sound file).
using PendingFile = melodine::PendingFile;

}  // namespace melo
