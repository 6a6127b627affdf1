/*
 * Moves data and n on past what each write(2) took until n is 0, so an n of 0 makes no call.
 */
#include "text/write_all.h"

#include <unistd.h>

#include <cerrno>

namespace railfix {

int writeAll(int fd, const char* data, std::size_t n) {
  while (n > 0) {
    const ssize_t written = ::write(fd, data, n);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (written == 0) return EIO;
    data += written;
    n -= static_cast<std::size_t>(written);
  }
  return 0;
}

}  // namespace railfix
