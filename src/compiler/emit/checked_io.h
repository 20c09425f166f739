// Writes and creates that report their own failures.
#pragma once

#include <cstdint>
#include <string>

#include "platform/files.h"

namespace melodine {

struct Job;

// 1 when all bytes were written; else 0 after error 6102 (a system error) or
// 6118 (a full medium), naming the spill file or the module.
int write_checked(Job& job, FileHandle handle, uint32_t count, const void* buffer, bool spill);
FileHandle create_checked(Job& job, const std::string& name);

}  // namespace melodine
