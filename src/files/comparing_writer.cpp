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
  offset_ += n;
  return true;
}

void ComparingWriter::compare(const char* data, std::size_t n) {
  if (n > size_ - offset_) {
    differs_ = true;
    return;
  }
  if (block_.empty()) block_.resize(kBlock);
  std::uint64_t at = offset_;
  while (n > 0) {
    // A read that fails or comes up short counts as a difference: the file
    // is then not known to stay the same.
    const Result<std::size_t> got = fs_.readAt(original_, block_.data(), std::min(n, kBlock), at);
    if (!got || *got == 0 || std::memcmp(block_.data(), data, *got) != 0) {
      differs_ = true;
      return;
    }
    data += *got;
    n -= *got;
    at += *got;
  }
}

}  // namespace railfix
