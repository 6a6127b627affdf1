#include "files/comparing_writer.h"

#include <algorithm>
#include <cstring>

namespace railfix {

namespace {

constexpr std::size_t kBlock = 1 << 16;

}  // namespace

bool ComparingWriter::write(const char* data, std::size_t n) {
  if (forward_ != nullptr && !forward_->write(data, n)) return false;
  if (!differs_) compare(data, n);
  offset_ += static_cast<off_t>(n);
  return true;
}

void ComparingWriter::compare(const char* data, std::size_t n) {
  if (static_cast<off_t>(n) > size_ - offset_) {
    differs_ = true;
    return;
  }
  if (block_.empty()) block_.resize(kBlock);
  off_t at = offset_;
  while (n > 0) {
    std::size_t got = 0;
    // A read that fails or comes up short counts as a difference: the file
    // is then not known to stay the same.
    if (fs_.readAt(original_, block_.data(), std::min(n, kBlock), at, got) != 0 || got == 0 ||
        std::memcmp(block_.data(), data, got) != 0) {
      differs_ = true;
      return;
    }
    data += got;
    n -= got;
    at += static_cast<off_t>(got);
  }
}

}  // namespace railfix
