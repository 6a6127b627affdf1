#include "text/output_sink.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "text/ascii.h"

namespace railfix {

bool FdWriter::write(const char* data, std::size_t n) {
  while (n > 0) {
    const ssize_t written = ::write(fd_, data, n);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    n -= static_cast<std::size_t>(written);
  }
  return true;
}

OutputSink::OutputSink(ByteWriter& writer, std::size_t capacity) : writer_(writer), buffer_(capacity) {}

bool OutputSink::drain() {
  if (used_ > 0 && !failed_) {
    if (!writer_.write(buffer_.data(), used_)) {
      failed_ = true;
      error_ = errno;
    }
  }
  used_ = 0;
  return !failed_;
}

void OutputSink::putRaw(std::string_view text) {
  // An empty token may have no storage at all (a null data pointer), which
  // memcpy must never see, not even for zero bytes.
  if (failed_ || text.empty()) return;
  if (text.size() > buffer_.size() - used_) {
    drain();
    if (failed_) return;
    if (text.size() >= buffer_.size()) {
      // A piece larger than the buffer goes straight through.
      if (!writer_.write(text.data(), text.size())) {
        failed_ = true;
        error_ = errno;
      }
      return;
    }
  }
  std::memcpy(buffer_.data() + used_, text.data(), text.size());
  used_ += text.size();
}

void OutputSink::putTranslated(std::string_view text) {
  while (!text.empty()) {
    const std::size_t lf = text.find('\n');
    if (lf == std::string_view::npos) {
      putRaw(text);
      return;
    }
    putRaw(text.substr(0, lf));
    putRaw("\r\n");
    text.remove_prefix(lf + 1);
  }
}

void OutputSink::putCased(std::string_view text, bool upper) {
  // Tokens are short; case them through a small stack buffer so that no
  // allocation happens per token.
  char chunk[256];
  while (!text.empty()) {
    const std::size_t n = text.size() < sizeof chunk ? text.size() : sizeof chunk;
    for (std::size_t i = 0; i < n; ++i) chunk[i] = upper ? upperAscii(text[i]) : lowerAscii(text[i]);
    put(std::string_view(chunk, n));
    text.remove_prefix(n);
  }
}

void OutputSink::putUpper(std::string_view text) { putCased(text, true); }
void OutputSink::putLower(std::string_view text) { putCased(text, false); }

bool OutputSink::flush() { return drain(); }

}  // namespace railfix
