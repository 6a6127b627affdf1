#pragma once
// Where an output first parts from a file: the output is compared, as it is
// written, with the file read at the same offsets through a file the caller
// holds open (FileSystem::readAt), and the line of the first byte that
// differs is counted on the way, from the line feeds of the equal part. It
// stops the writer at that byte (a failed write, with errno ECANCELED), so
// a conversion compared with a file that was edited near its start ends
// there.
//
// The restore of a backup asks it whether a file is still exactly the
// conversion of its backup, and where not, which line shows the edit.

#include <cstddef>
#include <cstdint>
#include <system_error>
#include <vector>

#include "files/file_system.h"
#include "text/output_sink.h"

namespace railfix {

class FirstDifference final : public ByteWriter {
 public:
  // file: open for reading, of size bytes.
  FirstDifference(FileSystem& fs, FileHandle file, std::uint64_t size) : fs_(fs), file_(file), size_(size) {}

  bool write(const char* data, std::size_t n) override;

  // After the last write: every byte written equals the file's, and the
  // file has no more.
  bool same() const { return !differs_ && !readError_ && offset_ == size_; }
  // Whether a difference was found; the file ending before the output, or
  // the output before the file (once all is written), counts as one.
  bool differs() const { return differs_ || (!readError_ && offset_ != size_); }
  // Of a difference: the offset of its first byte and the line it is on,
  // from 1. A file that ends where the output goes on differs at its end.
  std::uint64_t offset() const { return offset_; }
  long line() const { return line_; }
  // A read of the file that failed: nothing is known past offset().
  const std::error_code& readError() const { return readError_; }

 private:
  // Counts the line feeds of the equal part, data[0, n).
  void countLines(const char* data, std::size_t n);

  FileSystem& fs_;
  FileHandle file_;
  std::uint64_t size_;
  std::uint64_t offset_ = 0;  // of the bytes found equal
  long line_ = 1;
  bool differs_ = false;
  std::error_code readError_;
  std::vector<char> block_;
};

}  // namespace railfix
