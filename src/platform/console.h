// The console as a status line needs it: whether a descriptor is a
// terminal, how wide it is, and writes that bypass stdio (also from a
// signal handler).
#pragma once

#include <cstddef>

namespace melodine {

bool is_terminal(int fd);
// The terminal's width in columns, or `otherwise` when it cannot be told.
std::size_t terminal_width(int fd, std::size_t otherwise);
// Writes all of it, or stops at the first failure. Safe in a signal handler.
void write_all(int fd, const char* text, std::size_t length);

}  // namespace melodine
