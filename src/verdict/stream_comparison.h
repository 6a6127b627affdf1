#pragma once
// An output compared, as it is written, with the bytes of a source read in
// step with it: whether the two are the same byte for byte. It can stop the
// writer at the first byte that differs (a failed write, errno ECANCELED),
// so that a conversion compared with a file that is something else ends
// there; and it can pass every byte on to another writer.

#include <cstddef>
#include <string>

#include "reader/byte_source.h"
#include "text/output_sink.h"

namespace railfix {

class StreamComparison final : public ByteWriter {
 public:
  enum class AtDifference { Stop, GoOn };
  // original: read from its start; forward, when set, gets every byte.
  StreamComparison(ByteSource& original, AtDifference atDifference, ByteWriter* forward = nullptr)
      : original_(original), stop_(atDifference == AtDifference::Stop), forward_(forward) {}

  bool write(const char* data, std::size_t n) override;

  // After the last write: every byte written equals the original's, and the
  // original has no more.
  bool same();
  // The original could not be read: nothing is known.
  bool readFailed() const { return readFailed_; }

 private:
  // Compares data[0, n) with the original's next n bytes.
  void compare(const char* data, std::size_t n);

  ByteSource& original_;
  bool stop_;
  ByteWriter* forward_;
  bool differs_ = false;
  bool readFailed_ = false;
  std::string block_;
};

}  // namespace railfix
