#pragma once
// Where the netlist's bytes come from: a file (files/file_streams.h), or a
// string. The reader asks for large blocks, so one virtual call covers many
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

class StringSource final : public ByteSource {
 public:
  explicit StringSource(std::string_view text) : text_(text) {}
  long read(char* data, std::size_t n) override;

 private:
  std::string_view text_;
};

}  // namespace railfix
