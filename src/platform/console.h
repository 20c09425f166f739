// The standard streams as a status line and a protocol on them need them:
// whether a descriptor is a terminal, how wide it is, and reads and writes
// that bypass stdio (writes also from a signal handler).
#pragma once

#include <cstddef>

namespace melodine {

inline constexpr int kStandardInput = 0;
inline constexpr int kStandardOutput = 1;
inline constexpr int kStandardError = 2;

bool is_terminal(int fd);
// The terminal's width in columns, or `otherwise` when it cannot be told.
std::size_t terminal_width(int fd, std::size_t otherwise);
// Writes all of it; false at the first failure. Safe in a signal handler.
bool write_all(int fd, const char* text, std::size_t length);
// What is there, up to `size` bytes, after waiting for at least one; 0 at
// the end of the input or on a failure. A signal does not cut it short.
std::size_t read_some(int fd, char* buffer, std::size_t size);
// A reader that goes away makes a write fail (EPIPE) instead of ending the
// process with SIGPIPE.
void ignore_broken_pipe();

}  // namespace melodine
