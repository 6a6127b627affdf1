// The floor for a filter that handles its input line by line: every line is
// found with memchr and copied on its own into a 1 MB output buffer, which is
// written when full; a line that runs past the read block is carried to the
// block's front first. This is what "sed -n p" does, without sed's
// interpreter, and the least any line-oriented reader costs.
//   railfix_line_copy < INPUT > OUTPUT

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr std::size_t kBufferSize = 1 << 20;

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

class Output {
 public:
  Output() : buffer_(kBufferSize) {}
  bool put(const char* data, std::size_t n) {
    if (n > buffer_.size() - used_) {
      if (!flush()) return false;
      if (n > buffer_.size()) return writeAll(data, n);
    }
    std::memcpy(buffer_.data() + used_, data, n);
    used_ += n;
    return true;
  }
  bool flush() {
    const bool ok = writeAll(buffer_.data(), used_);
    used_ = 0;
    return ok;
  }

 private:
  std::vector<char> buffer_;
  std::size_t used_ = 0;
};

int fail(const char* what) {
  std::fprintf(stderr, "railfix_line_copy: %s: %s\n", what, std::strerror(errno));
  return 1;
}

}  // namespace

int main() {
  std::vector<char> block(kBufferSize);
  Output out;
  std::size_t kept = 0;  // the start of a line that did not end in the last block
  for (;;) {
    if (kept == block.size()) block.resize(2 * block.size());  // a line longer than the block
    const ssize_t got = ::read(STDIN_FILENO, block.data() + kept, block.size() - kept);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return fail("read");
    const std::size_t end = kept + static_cast<std::size_t>(got);
    if (got == 0) {
      if (kept > 0 && !out.put(block.data(), kept)) return fail("write");  // a last line without its line feed
      return out.flush() ? 0 : fail("write");
    }
    const char* line = block.data();
    const char* const stop = block.data() + end;
    while (const void* lf = std::memchr(line, '\n', static_cast<std::size_t>(stop - line))) {
      const char* next = static_cast<const char*>(lf) + 1;
      if (!out.put(line, static_cast<std::size_t>(next - line))) return fail("write");
      line = next;
    }
    kept = static_cast<std::size_t>(stop - line);
    std::memmove(block.data(), line, kept);
  }
}
