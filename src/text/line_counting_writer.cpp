#include "text/line_counting_writer.h"

#include <algorithm>
#include <string_view>

#include "text/line_feeds.h"

namespace railfix {

bool LineCountingWriter::write(const char* data, std::size_t n) {
  // The sink hands on either its whole buffer, of which the first scanned_
  // bytes are counted already, or, right after emptying its buffer (so with
  // scanned_ at 0), a piece too large for it.
  const std::size_t counted = std::min(scanned_, n);
  lineFeeds_ += static_cast<long>(countLineFeeds(data + counted, n - counted));
  scanned_ = 0;
  return destination_.write(data, n);
}

long LineCountingWriter::currentLine(const OutputSink& sink) {
  const std::string_view pending = sink.pending();
  // Only a buffer dropped after a write error can be shorter than what was
  // counted of it.
  if (scanned_ > pending.size()) scanned_ = 0;
  lineFeeds_ += static_cast<long>(countLineFeeds(pending.data() + scanned_, pending.size() - scanned_));
  scanned_ = pending.size();
  return lineFeeds_ + 1;
}

}  // namespace railfix
