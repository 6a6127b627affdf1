#include "reader/byte_source.h"

#include <cstring>

namespace railfix {

long StringSource::read(char* data, std::size_t n) {
  const std::size_t count = n < text_.size() ? n : text_.size();
  if (count > 0) std::memcpy(data, text_.data(), count);  // an empty view may have no storage
  text_.remove_prefix(count);
  return static_cast<long>(count);
}

}  // namespace railfix
