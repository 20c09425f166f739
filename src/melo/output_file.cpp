#include "melo/output_file.h"

#include <vector>

#include "platform/output_file.h"
#include "platform/whole_file.h"

namespace melo {

bool write_file_replacing(const std::string& path, std::span<const uint8_t> bytes, std::string& error) {
    return melodine::write_whole_file(path, bytes.data(), bytes.size(), error);
}

bool output_is_input(const std::string& input, const std::string& output, const char* what,
                     std::string& error) {
    if (!melodine::same_file(input, output)) return false;
    error = output + ": is the " + what + " being read; it is not overwritten";
    return true;
}

bool read_whole_file(const std::string& path, std::string& bytes, std::string& error) {
    std::vector<uint8_t> read;
    bytes.clear();
    if (!melodine::read_regular_file(path, melodine::kMaxInputBytes, melodine::kMaxInputText, read, error))
        return false;
    bytes.assign(read.begin(), read.end());
    return true;
}

}  // namespace melo
