#pragma once
// Counts the lines of a sink's output for those who report places in it, so
// that the sink itself stays a plain buffered writer. It stands between the
// sink and the destination: the bytes the sink hands on are counted as they
// pass, and on request the bytes still in the sink's buffer are counted too.
// Each byte is counted once, so counting costs time linear in the output, and
// a run without anyone asking for lines does not put one of these in place.

#include <cstddef>

#include "text/output_sink.h"

namespace railfix {

class LineCountingWriter final : public ByteWriter {
 public:
  explicit LineCountingWriter(ByteWriter& destination) : destination_(destination) {}

  bool write(const char* data, std::size_t n) override;

  // The output line (from 1) on which the next byte sink writes will stand.
  // sink must write through this writer. After a write error the count is
  // no longer exact (the sink drops what it buffers), but stays safe to ask.
  long currentLine(const OutputSink& sink);

 private:
  ByteWriter& destination_;
  // The line feeds in every byte handed on, and in the first scanned_ bytes
  // of the sink's buffer.
  long lineFeeds_ = 0;
  std::size_t scanned_ = 0;
};

}  // namespace railfix
