/*
 * Each write reads the original onward in step with the output, and the first mismatch sets a flag
 * that ends all further reading; same() consumes a byte of the original, so it must come after the
 * last write.
 */
#include "verdict/stream_comparison.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace railfix {

void StreamComparison::compare(const char* data, std::size_t n) {
  while (n > 0 && !differs_) {
    block_.resize(std::min<std::size_t>(n, 1 << 16));
    const long got = original_.read(block_.data(), block_.size());
    if (got <= 0) {
      // The original ends (or cannot be read) where the output goes on.
      readFailed_ = got < 0;
      differs_ = true;
      return;
    }
    const auto taken = static_cast<std::size_t>(got);
    if (std::memcmp(block_.data(), data, taken) != 0) differs_ = true;
    // A read may give less than asked: with 10 bytes wanted and 4 got, the loop goes round for the
    // other 6.
    data += taken;
    n -= taken;
  }
}

bool StreamComparison::write(const char* data, std::size_t n) {
  compare(data, n);
  // When stopping, the block that holds the difference is not forwarded.
  if (differs_ && stop_) {
    errno = ECANCELED;
    return false;
  }
  return forward_ == nullptr || forward_->write(data, n);
}

bool StreamComparison::same() {
  if (differs_) return false;
  // Output that is a mere prefix, 5 bytes of 8, passes every compare; one more read exposes it.
  char extra = 0;
  const long got = original_.read(&extra, 1);
  if (got < 0) readFailed_ = true;
  differs_ = got != 0;
  return !differs_;
}

}  // namespace railfix
