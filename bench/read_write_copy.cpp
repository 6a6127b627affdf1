// The floor for any filter that reads its input and writes its output
// through user memory: standard input copied to standard output with plain
// read and write calls on one 1 MB buffer. (cat moves the bytes inside the
// kernel with copy_file_range, which no program that looks at the bytes can.)
//   railfix_read_write_copy < INPUT > OUTPUT

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

bool writeAll(const char* data, std::size_t n) {
  while (n > 0) {
    const ssize_t written = ::write(STDOUT_FILENO, data, n);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    n -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

int main() {
  std::vector<char> buffer(1 << 20);
  for (;;) {
    const ssize_t got = ::read(STDIN_FILENO, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      std::fprintf(stderr, "railfix_read_write_copy: read: %s\n", std::strerror(errno));
      return 1;
    }
    if (got == 0) return 0;
    if (!writeAll(buffer.data(), static_cast<std::size_t>(got))) {
      std::fprintf(stderr, "railfix_read_write_copy: write: %s\n", std::strerror(errno));
      return 1;
    }
  }
}
