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
};

class FdSource final : public ByteSource {
 public:
  explicit FdSource(int fd) : fd_(fd) {}
  long read(char* data, std::size_t n) override;

 private:
  int fd_;
};

class StringSource final : public ByteSource {
 public:
  explicit StringSource(std::string_view text) : text_(text) {}
  long read(char* data, std::size_t n) override;

 private:
  std::string_view text_;
};

}  // namespace railfix
