/*
 * Hands reading, replacing and the same-file test to the platform layer, and compares a path's
 * ending without touching the disk.
 */
#include "melo/output_file.h"

#include <cctype>
#include <vector>

#include "platform/output_file.h"
#include "platform/whole_file.h"

namespace melo {

bool write_file_replacing(const std::string& path, std::span<const uint8_t> bytes, std::string& error) {
    return melodine::write_whole_file(path, bytes.data(), bytes.size(), error);
}

// `error` is set only when the answer is true; a false answer leaves it as it was.
bool output_is_input(const std::string& input, const std::string& output, const char* what,
                     std::string& error) {
    if (!melodine::same_file(input, output)) return false;
    error = output + ": is the " + what + " being read; it is not overwritten";
    return true;
}

bool read_whole_file(const std::string& path, std::string& bytes, std::string& error) {
    return melodine::read_regular_file(path, melodine::kMaxInputBytes, melodine::kMaxInputText, bytes, error);
}

bool has_extension(std::string_view path, std::string_view extension) {
    // Tested first, because the subtraction below would wrap for a path shorter than the
    // extension.
    if (path.size() < extension.size()) return false;
    const std::string_view tail = path.substr(path.size() - extension.size());
    // Only the path's side is lowered, so an `extension` holding a capital would not match.
    // "OUT.PNG" has 7 characters, so its tail starts at 3.
    for (std::size_t i = 0; i < tail.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(tail[i])) != extension[i]) return false;
    return true;
}

}  // namespace melo
