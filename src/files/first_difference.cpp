/*
 * Compares written chunks with a file block by block, each write resuming at the offset and line
 * the last one reached. The first mismatch or failed read is final: later writes fail and leave
 * both where they stopped. A file longer than the output passes here and shows only in same() and
 * differs().
 */
#include "files/first_difference.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace railfix {

namespace {

constexpr std::size_t kBlock = 1 << 16;

}  // namespace

void FirstDifference::countLines(const char* data, std::size_t n) {
  line_ += static_cast<long>(std::count(data, data + n, '\n'));
}

bool FirstDifference::write(const char* data, std::size_t n) {
  if (differs_ || readError_) {
    errno = ECANCELED;
    return false;
  }
  if (block_.empty()) block_.resize(kBlock);
  while (n > 0) {
    // Also keeps want above zero, so a read of 0 bytes below can only mean the file's end.
    if (offset_ == size_) {
      differs_ = true;  // the output goes on past the file's end
      break;
    }
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>({n, kBlock, size_ - offset_}));
    const Result<std::size_t> got = fs_.readAt(file_, block_.data(), want, offset_);
    if (!got) {
      readError_ = got.error();
      break;
    }
    if (*got == 0) {
      differs_ = true;  // the file ended before its size: it changed
      break;
    }
    // Compares only what was read; after a short read the loop goes on with the rest.
    const char* const at = std::mismatch(data, data + *got, block_.data()).first;
    const std::size_t equal = static_cast<std::size_t>(at - data);
    countLines(data, equal);
    offset_ += equal;
    if (equal < *got) {
      differs_ = true;
      break;
    }
    data += equal;
    n -= equal;
  }
  if (differs_ || readError_) {
    errno = ECANCELED;
    return false;
  }
  return true;
}

}  // namespace railfix
