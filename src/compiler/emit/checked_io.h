// Writes and creates that report their own failures.
#pragma once

#include <cstdint>
#include <string>

#include "platform/files.h"

namespace melodine {

struct Reporter;

// 1 when all bytes were written; else 0 after error 6102 (a system error) or
// 6118 (a full medium), naming the file as `name`.
int write_checked(FileService& files, Reporter& report, FileHandle handle, uint32_t count, const void* buffer,
                  const std::string& name);
FileHandle create_checked(FileService& files, Reporter& report, const std::string& name);

}  // namespace melodine
