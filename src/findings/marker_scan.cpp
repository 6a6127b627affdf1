#include "findings/marker_scan.h"

#include <algorithm>

namespace railfix {

namespace {

// Every marker text the converters write (src/convert), the longer of two
// with the same start first.
constexpr std::string_view kMarkers[] = {
    "<Expecting \"=\">", "<Expecting \"=\"", "<Expecting \":\">", "(Expecting \"=\")", "(Expecting \":\")",
};
constexpr std::size_t kLongest = 15;
// Bytes kept from one chunk for the next: a marker that begins there may
// end in the next chunk, and one byte after it tells the longer form.
constexpr std::size_t kCarried = kLongest;

}  // namespace

void MarkerScan::feed(std::string_view chunk) {
  const std::size_t done = buffer_.size();
  buffer_.append(chunk);
  scan(done, false);
}

void MarkerScan::finish() { scan(buffer_.size(), true); }

void MarkerScan::scan(std::size_t done, bool final) {
  // A marker counts in the scan in which it is complete and followed by a
  // byte, or by the end of the input.
  const std::string_view text = buffer_;
  long line = bufferLine_;
  std::size_t counted = 0;  // '\n' counted up to here
  for (std::size_t at = text.find("Expecting \""); at != std::string_view::npos;
       at = text.find("Expecting \"", at + 1)) {
    if (at == 0 || (text[at - 1] != '<' && text[at - 1] != '(')) continue;
    const std::size_t start = at - 1;
    for (const std::string_view marker : kMarkers) {
      if (text.compare(start, marker.size(), marker) != 0) continue;
      const std::size_t end = start + marker.size();
      // Counted already: it ends within the carried bytes, with a byte
      // after it. Not decided yet: nothing after it tells the longer form.
      const bool countedBefore = end < done;
      const bool decided = final || end < text.size();
      if (countedBefore || !decided) break;
      line += static_cast<long>(std::count(text.begin() + static_cast<long>(counted),
                                           text.begin() + static_cast<long>(start), '\n'));
      counted = start;
      ++count_;
      if (first_.size() < kept_) first_.push_back({line, marker});
      break;
    }
  }
  if (final) return;
  // Keep the last bytes for the next chunk, and the line they start on.
  const std::size_t keep = std::min(kCarried, text.size());
  const std::size_t cut = text.size() - keep;
  bufferLine_ = line + static_cast<long>(std::count(text.begin() + static_cast<long>(counted),
                                                    text.begin() + static_cast<long>(cut), '\n'));
  buffer_.erase(0, cut);
}

}  // namespace railfix
