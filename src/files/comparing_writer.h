#pragma once
// Tells whether a conversion gives back a file's own bytes: the output is
// compared, as it is written, with the file read at the same offsets through
// a file the caller holds open (FileSystem::readAt, so the reader's own
// reads of the same file are not disturbed). It can pass the output on to another
// writer, so that a conversion into a temporary file learns on the way
// whether the file would change at all; or pass it on only from the first
// difference, with the equal bytes before it copied from the file, so that
// the other writer (a temporary file made at its first write) is never
// touched for a conversion that gives back the file's own bytes.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "files/file_system.h"
#include "text/output_sink.h"

namespace railfix {

class ComparingWriter final : public ByteWriter {
 public:
  // original: the file as it is, of size bytes; forward, when set, receives
  // every byte first.
  enum class Forward { Everything, FromTheFirstDifference };

  ComparingWriter(FileSystem& fs, FileHandle original, std::uint64_t size, ByteWriter* forward,
                  Forward when = Forward::Everything)
      : fs_(fs),
        original_(original),
        size_(size),
        forward_(forward),
        forwarding_(when == Forward::Everything) {}

  bool write(const char* data, std::size_t n) override;
  // After the last write: an output that differs only by ending early is
  // passed on too (an empty one as one write of nothing). false when the
  // other writer fails.
  bool finish();

  // Every byte written so far equals the file's, and the file has no more.
  bool same() const { return !differs_ && offset_ == size_; }

 private:
  void compare(const char* data, std::size_t n);
  // Passes on the file's first offset_ bytes, which the output matched.
  bool forwardEqualPart();
  // The block the file is read into, made at the first read (and not
  // zeroed): an output that differs from its first write reads nothing.
  char* block();

  FileSystem& fs_;
  FileHandle original_;
  std::uint64_t size_;
  ByteWriter* forward_;
  std::uint64_t offset_ = 0;
  bool differs_ = false;
  bool forwarding_;
  std::unique_ptr<char[]> block_;
};

}  // namespace railfix
