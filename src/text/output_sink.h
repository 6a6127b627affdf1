#pragma once
// The buffered output stream that every converter writes its pieces to.
// It collects small pieces in a large buffer and hands full buffers to a
// ByteWriter, so the hot path is a memcpy. It also does the line-end
// translation for CR LF files and remembers the first write error, after
// which nothing more is written.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace railfix {

// Where the bytes finally go: a file descriptor, or a string in tests.
class ByteWriter {
 public:
  virtual ~ByteWriter() = default;
  // Writes all n bytes; false on failure, with errno describing it.
  virtual bool write(const char* data, std::size_t n) = 0;
};

class FdWriter final : public ByteWriter {
 public:
  explicit FdWriter(int fd) : fd_(fd) {}
  bool write(const char* data, std::size_t n) override;

 private:
  int fd_;
};

class StringWriter final : public ByteWriter {
 public:
  explicit StringWriter(std::string& target) : target_(target) {}
  bool write(const char* data, std::size_t n) override {
    target_.append(data, n);
    return true;
  }

 private:
  std::string& target_;
};

// Where the markers of unexpected syntax went: how many were written, and
// the output line and text of the first few, for the summary a user reads.
struct MarkerLog {
  static constexpr std::size_t kKept = 10;
  struct Entry {
    long line;
    std::string_view marker;  // one of the converters' literal marker texts
  };
  long count = 0;
  std::vector<Entry> first;
};

// Copies n > 0 bytes. A piece of up to 16 bytes, which is nearly every
// token, is copied inline with two overlapping moves (of its first and its
// last bytes); only longer ones call memcpy.
inline void copyBytes(char* to, const char* from, std::size_t n) {
  if (n > 16) {
    std::memcpy(to, from, n);
  } else if (n >= 8) {
    std::uint64_t head, tail;
    std::memcpy(&head, from, 8);
    std::memcpy(&tail, from + n - 8, 8);
    std::memcpy(to, &head, 8);
    std::memcpy(to + n - 8, &tail, 8);
  } else if (n >= 4) {
    std::uint32_t head, tail;
    std::memcpy(&head, from, 4);
    std::memcpy(&tail, from + n - 4, 4);
    std::memcpy(to, &head, 4);
    std::memcpy(to + n - 4, &tail, 4);
  } else {
    to[0] = from[0];
    to[n / 2] = from[n / 2];
    to[n - 1] = from[n - 1];
  }
}

class OutputSink {
 public:
  explicit OutputSink(ByteWriter& writer, std::size_t capacity = 1 << 16);
  OutputSink(const OutputSink&) = delete;
  OutputSink& operator=(const OutputSink&) = delete;

  // With CR LF line ends on, every line feed written goes out as CR LF.
  void setCrLf(bool on) { crLf_ = on; }

  void put(std::string_view text) {
    // Most pieces are a few bytes that fit: they are copied here, inline, so
    // that a literal piece's length is known at compile time. The others
    // (empty, too large, or with line ends to translate) take the long way.
    if (!crLf_ && !text.empty() && text.size() <= buffer_.size() - used_) {
      copyBytes(buffer_.data() + used_, text.data(), text.size());
      used_ += text.size();
    } else if (crLf_) {
      putTranslated(text);
    } else {
      putRaw(text);
    }
  }
  void put(char c) { put(std::string_view(&c, 1)); }
  // A marker of unexpected syntax, given as a literal; logged when a log is set.
  void putMarker(std::string_view marker);
  // From now on every marker is logged, with the output line it stands on.
  // Lines are counted only while a log is set.
  void logMarkers(MarkerLog* log) { markers_ = log; }
  // The text with a-z changed to A-Z (or A-Z to a-z).
  void putUpper(std::string_view text);
  void putLower(std::string_view text);

  // Hands everything buffered to the writer; false once any write failed.
  bool flush();
  bool failed() const { return failed_; }
  // errno of the first failed write.
  int error() const { return error_; }

 private:
  void putRaw(std::string_view text);
  void putTranslated(std::string_view text);
  void putCased(std::string_view text, bool upper);
  bool drain();
  void countLines();

  ByteWriter& writer_;
  std::vector<char> buffer_;
  std::size_t used_ = 0;
  bool crLf_ = false;
  bool failed_ = false;
  int error_ = 0;
  // Marker logging: the line feeds written before buffer_[countedTo_].
  MarkerLog* markers_ = nullptr;
  long linesBefore_ = 0;
  std::size_t countedTo_ = 0;
};

}  // namespace railfix
