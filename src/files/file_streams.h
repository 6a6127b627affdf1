#pragma once
// The reader's and the sink's view of a file opened through a FileSystem,
// so that every read and write goes through it too. The reader and the sink
// know a failure by errno (their hot paths keep it as a number): these hand
// the file system's error on as the errno it stands for.

#include <cstddef>
#include <cstdint>

#include "files/file_system.h"
#include "reader/byte_source.h"
#include "text/output_sink.h"

namespace railfix {

// The errno of an error: its portable condition where it has one, else EIO.
int errnoOf(const std::error_code& error);

class FileSource final : public ByteSource {
 public:
  FileSource(FileSystem& fs, FileHandle file) : fs_(fs), file_(file) {}
  long read(char* data, std::size_t n) override;

 private:
  FileSystem& fs_;
  FileHandle file_;
};

// A regular file, read at explicit offsets from where its position stood,
// which is moved on to the end of what was read when the source goes away
// (as reads would have moved it). Knows the file's size when it started, so
// that a file cut short while it is read is told apart from its end.
class FileRangeSource final : public ByteSource {
 public:
  // offset: where the file's position stands; size: the file's size now.
  FileRangeSource(FileSystem& fs, FileHandle file, std::uint64_t offset, std::uint64_t size)
      : fs_(fs), file_(file), offset_(offset), size_(size) {}
  ~FileRangeSource() override;
  long read(char* data, std::size_t n) override;
  long long remaining() const override {
    return offset_ < size_ ? static_cast<long long>(size_ - offset_) : 0;
  }
  // The file ended before the size it had at the start.
  bool shrank() const { return shrank_; }

 private:
  FileSystem& fs_;
  FileHandle file_;
  std::uint64_t offset_;
  std::uint64_t size_;
  bool shrank_ = false;
};

class FileWriter final : public ByteWriter {
 public:
  FileWriter(FileSystem& fs, FileHandle file) : fs_(fs), file_(file) {}
  bool write(const char* data, std::size_t n) override;

 private:
  FileSystem& fs_;
  FileHandle file_;
};

}  // namespace railfix
