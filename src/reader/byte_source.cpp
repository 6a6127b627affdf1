#include "reader/byte_source.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace railfix {

long FdSource::read(char* data, std::size_t n) {
  for (;;) {
    const ssize_t got = ::read(fd_, data, n);
    if (got < 0 && errno == EINTR) continue;
    return static_cast<long>(got);
  }
}

FileRangeSource::~FileRangeSource() { ::lseek(fd_, static_cast<off_t>(offset_), SEEK_SET); }

long FileRangeSource::read(char* data, std::size_t n) {
  for (;;) {
    const ssize_t got = ::pread(fd_, data, n, static_cast<off_t>(offset_));
    if (got < 0 && errno == EINTR) continue;
    if (got > 0) offset_ += got;
    if (got == 0 && offset_ < size_) shrank_ = true;
    return static_cast<long>(got);
  }
}

long StringSource::read(char* data, std::size_t n) {
  const std::size_t count = n < text_.size() ? n : text_.size();
  if (count > 0) std::memcpy(data, text_.data(), count);  // an empty view may have no storage
  text_.remove_prefix(count);
  return static_cast<long>(count);
}

}  // namespace railfix
