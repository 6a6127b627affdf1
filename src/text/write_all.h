#pragma once
// Writing a whole block to a file descriptor: write(2) may take fewer bytes
// than it is given, or be interrupted by a signal before it takes any, so
// every writer of the program goes through this one loop.

#include <cstddef>

namespace railfix {

// Writes all n bytes of data to fd, retrying after EINTR and after short
// writes. Returns 0, or the errno of the write that failed (EIO for a write
// that took nothing without saying why).
int writeAll(int fd, const char* data, std::size_t n);

}  // namespace railfix
