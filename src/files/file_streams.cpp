/*
 * Adapts FileSystem calls to the byte count or -1, and the true or false, that the reader and the
 * sink expect, leaving the failure's reason in errno.
 */
#include "files/file_streams.h"

#include <cerrno>

namespace railfix {

int errnoOf(const std::error_code& error) {
  // A category without a generic counterpart, such as the one of directoryReplacedError, maps to
  // itself and so ends as EIO.
  const std::error_condition condition = error.default_error_condition();
  return condition.category() == std::generic_category() ? condition.value() : EIO;
}

long FileSource::read(char* data, std::size_t n) {
  const Result<std::size_t> got = fs_.read(file_, data, n);
  if (!got) {
    errno = errnoOf(got.error());
    return -1;
  }
  return static_cast<long>(*got);
}

FileRangeSource::~FileRangeSource() { (void)fs_.setPosition(file_, offset_); }

long FileRangeSource::read(char* data, std::size_t n) {
  const Result<std::size_t> got = fs_.readAt(file_, data, n, offset_);
  if (!got) {
    errno = errnoOf(got.error());
    return -1;
  }
  offset_ += *got;
  // With size_ 100, nothing read at offset_ 60 means shrunk; at 100 it is the end.
  if (*got == 0 && offset_ < size_) shrank_ = true;
  return static_cast<long>(*got);
}

bool FileWriter::write(const char* data, std::size_t n) {
  if (const Result<> written = fs_.write(file_, data, n); !written) {
    errno = errnoOf(written.error());
    return false;
  }
  return true;
}

}  // namespace railfix
