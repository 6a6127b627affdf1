#include "files/comparing_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace railfix {

namespace {

constexpr std::size_t kBlock = 1 << 16;

}  // namespace

bool ComparingWriter::write(const char* data, std::size_t n) {
  if (forward_ != nullptr && forwarding_ && !forward_->write(data, n)) return false;
  if (!differs_) {
    compare(data, n);
    if (differs_ && forward_ != nullptr && !forwarding_) {
      forwarding_ = true;
      if (!forwardEqualPart() || !forward_->write(data, n)) return false;
    }
  }
  offset_ += n;
  return true;
}

bool ComparingWriter::finish() {
  if (same() || forward_ == nullptr || forwarding_) return true;
  forwarding_ = true;
  // An empty output of a file that is not empty still reaches the other
  // writer, which may make its file at its first write.
  static constexpr char kNothing = 0;
  if (offset_ == 0) return forward_->write(&kNothing, 0);
  return forwardEqualPart();
}

bool ComparingWriter::forwardEqualPart() {
  for (std::uint64_t at = 0; at < offset_;) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, offset_ - at));
    const Result<std::size_t> got = fs_.readAt(original_, block(), want, at);
    if (!got || *got == 0) {
      errno = got ? EIO : got.error().value();
      return false;
    }
    if (!forward_->write(block_.get(), *got)) return false;
    at += *got;
  }
  return true;
}

void ComparingWriter::compare(const char* data, std::size_t n) {
  if (n > size_ - offset_) {
    differs_ = true;
    return;
  }
  std::uint64_t at = offset_;
  while (n > 0) {
    // A read that fails or comes up short counts as a difference: the file
    // is then not known to stay the same.
    const Result<std::size_t> got = fs_.readAt(original_, block(), std::min(n, kBlock), at);
    if (!got || *got == 0 || std::memcmp(block_.get(), data, *got) != 0) {
      differs_ = true;
      return;
    }
    data += *got;
    n -= *got;
    at += *got;
  }
}

char* ComparingWriter::block() {
  if (!block_) block_.reset(new char[kBlock]);
  return block_.get();
}

}  // namespace railfix
