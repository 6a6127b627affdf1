#pragma once
// Where the netlist's bytes come from: a file descriptor, or a string in
// tests. The reader asks for large blocks, so one virtual call covers many
// kilobytes.

#include <cstddef>
#include <string_view>

namespace railfix {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to n bytes. Returns the count read, 0 at the end of the input,
  // or -1 on a read error (errno describes it).
  virtual long read(char* data, std::size_t n) = 0;
  // How many bytes are still to come, when the source knows (a file of
  // known size); -1 otherwise.
  virtual long long remaining() const { return -1; }
};

class FdSource final : public ByteSource {
 public:
  explicit FdSource(int fd) : fd_(fd) {}
  long read(char* data, std::size_t n) override;

 private:
  int fd_;
};

// A regular file, read at explicit offsets from where its descriptor stood,
// which is moved on to the end of what was read when the source goes away
// (as reads would have moved it). Knows the file's size when it started, so
// that a file cut short while it is read is told apart from its end.
class FileRangeSource final : public ByteSource {
 public:
  // offset: where the descriptor stands; size: the file's size now.
  FileRangeSource(int fd, long long offset, long long size) : fd_(fd), offset_(offset), size_(size) {}
  ~FileRangeSource() override;
  long read(char* data, std::size_t n) override;
  long long remaining() const override { return offset_ < size_ ? size_ - offset_ : 0; }
  // The file ended before the size it had at the start.
  bool shrank() const { return shrank_; }

 private:
  int fd_;
  long long offset_;
  long long size_;
  bool shrank_ = false;
};

class StringSource final : public ByteSource {
 public:
  explicit StringSource(std::string_view text) : text_(text) {}
  long read(char* data, std::size_t n) override;

 private:
  std::string_view text_;
};

}  // namespace railfix
