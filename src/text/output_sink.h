#pragma once
// The buffered output stream that every converter writes its pieces to.
// It collects small pieces in a large buffer and hands full buffers to a
// ByteWriter, so the hot path is a memcpy. It also does the line-end
// translation for CR LF files and remembers the first write error, after
// which nothing more is written.
//
// It counts nothing and logs nothing: whoever wants to know where in the
// output a marker went listens as an OutputObserver and counts lines through
// a writer of its own between the sink and the destination (see
// text/line_counting_writer.h). Without an observer a marker costs one test.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace railfix {

// Where the bytes finally go: a file (files/file_streams.h), or a string.
class ByteWriter {
 public:
  virtual ~ByteWriter() = default;
  // Writes all n bytes; false on failure, with errno describing it.
  virtual bool write(const char* data, std::size_t n) = 0;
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

// Told of what the converters say about their output beyond its bytes. Each
// event arrives before its text is written, so a line counted at that moment
// is the line the text stands on. A new kind of event is a virtual here with
// an empty body and one sink method that passes it on.
class OutputObserver {
 public:
  // A marker of unexpected syntax; text is one of the converters' literals,
  // valid for the whole run.
  virtual void marker(std::string_view text) = 0;
  // While the sink watches comments (watchComments): text other than
  // blanks is about to be written behind a comment on the same output line,
  // where the simulator will not see it. Once per line.
  virtual void textBehindComment() {}
  // The power pins of the .SUBCKT header of subcircuitName go here, but which
  // pins they are depends on calls that this conversion has not seen (it
  // converts one piece of a netlist): the observer puts them in later.
  virtual void powerPinsDeferred(std::string_view subcircuitName) { (void)subcircuitName; }

 protected:
  ~OutputObserver() = default;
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

// How far a token handed to OutputSink::putToken may be read from its start.
inline constexpr std::size_t kTokenReadAhead = 16;

class OutputSink {
 public:
  explicit OutputSink(ByteWriter& writer, std::size_t capacity = 1 << 16);
  OutputSink(const OutputSink&) = delete;
  OutputSink& operator=(const OutputSink&) = delete;

  // With CR LF line ends on, every line feed written goes out as CR LF.
  void setCrLf(bool on) {
    crLf_ = on;
    chooseFastPath();
  }
  // While on, every piece is looked at for a comment token (one that begins
  // with ";" and holds no line feed, so that the comment runs on to the end
  // of the output line) and for what follows it on that line; the observer
  // hears of text behind it. Meant to be on only from the moment a
  // converter takes a comment token to the end of that statement: the
  // pieces then take the long way.
  void watchComments(bool on) {
    watching_ = on;
    if (!on) commentOpen_ = false;
    chooseFastPath();
  }
  // While watching: text other than blanks written now would be the first
  // behind a comment on its output line.
  bool textWouldHideBehindComment() const { return watching_ && commentOpen_ && !commentReported_; }

  void put(std::string_view text) {
    // Most pieces are a few bytes that fit: they are copied here, inline, so
    // that a literal piece's length is known at compile time. The others
    // (empty, too large, with line ends to translate, or watched) take the
    // long way.
    // The test is one subtraction and one compare, of two members: the
    // converters write some 50 million pieces in a 200 MB netlist.
    if (!text.empty() && static_cast<std::ptrdiff_t>(text.size()) <= fastEnd_ - cursor_) {
      copyBytes(cursor_, text.data(), text.size());
      cursor_ += text.size();
    } else {
      putSlowly(text);
    }
  }
  // Two pieces in one step, such as a token and the separator after it:
  // one test and one move of the write position for both, where two puts
  // would each wait for the other's.
  void put(std::string_view first, std::string_view second) {
    if (!first.empty() && !second.empty() &&
        static_cast<std::ptrdiff_t>(first.size() + second.size()) <= fastEnd_ - cursor_) {
      copyBytes(cursor_, first.data(), first.size());
      copyBytes(cursor_ + first.size(), second.data(), second.size());
      cursor_ += first.size() + second.size();
    } else {
      put(first);
      put(second);
    }
  }
  void put(char c) { put(std::string_view(&c, 1)); }

  // A token of a statement, which may be read on for kTokenReadAhead bytes
  // from its start whatever its length (a statement is followed by padding
  // for that), then after: a token of up to 16 bytes is copied as 16 bytes,
  // with no branch on its length, where copyBytes would take one that the
  // varying lengths of node names mispredict; the cursor moves by its
  // length. after, a literal, is copied as put copies it.
  void putToken(std::string_view token, std::string_view after = {}) {
    if (!token.empty() && token.size() <= kTokenReadAhead &&
        static_cast<std::ptrdiff_t>(kTokenReadAhead + after.size()) <= fastEnd_ - cursor_) {
      std::memcpy(cursor_, token.data(), kTokenReadAhead);
      cursor_ += token.size();
      if (!after.empty()) {
        copyBytes(cursor_, after.data(), after.size());
        cursor_ += after.size();
      }
    } else {
      put(token);
      put(after);
    }
  }
  // before, a literal, then a token as putToken takes it.
  void putBeforeToken(std::string_view before, std::string_view token) {
    if (static_cast<std::ptrdiff_t>(before.size()) <= fastEnd_ - cursor_ && !before.empty()) {
      copyBytes(cursor_, before.data(), before.size());
      cursor_ += before.size();
    } else {
      put(before);
    }
    putToken(token);
  }
  // A marker of unexpected syntax, given as a literal: the observer hears of
  // it, then it is written like any other piece.
  void putMarker(std::string_view marker);
  // Writes nothing: the observer, which must be there, is told that the
  // power pins of the header of subcircuitName belong here.
  void putDeferredPowerPins(std::string_view subcircuitName) {
    if (observer_ != nullptr) observer_->powerPinsDeferred(subcircuitName);
  }
  // Who hears of the markers from now on; nullptr for nobody.
  void setObserver(OutputObserver* observer) { observer_ = observer; }
  // The text with a-z changed to A-Z (or A-Z to a-z).
  void putUpper(std::string_view text);
  void putLower(std::string_view text);

  // Hands everything buffered to the writer; false once any write failed.
  bool flush();
  bool failed() const { return failed_; }
  // errno of the first failed write.
  int error() const { return error_; }
  // The bytes buffered and not yet handed to the writer.
  std::string_view pending() const { return std::string_view(buffer_.get(), used()); }

 private:
  void putSlowly(std::string_view text);
  // Everything but the watching: the line-end translation when it is on.
  void putUnwatched(std::string_view text);
  void putRaw(std::string_view text);
  void putTranslated(std::string_view text);
  void putCased(std::string_view text, bool upper);
  void putCasedInPieces(std::string_view text, const std::array<char, 256>& map);
  void watch(std::string_view text);
  bool drain();
  std::size_t used() const { return static_cast<std::size_t>(cursor_ - buffer_.get()); }
  // The fast path of put() while neither line ends are translated nor
  // comments watched; otherwise none.
  void chooseFastPath() { fastEnd_ = crLf_ || watching_ ? buffer_.get() : buffer_.get() + capacity_; }

  ByteWriter& writer_;
  std::size_t capacity_;
  // Not zeroed when made: only what is written is ever read. A conversion
  // in the batch modes makes a sink for each file, most of a few
  // kilobytes, and zeroing the whole buffer cost more than converting them.
  std::unique_ptr<char[]> buffer_;
  char* cursor_;   // where the next byte goes in buffer_
  char* fastEnd_;  // the end of buffer_ for put()'s fast path, or its start for none
  bool crLf_ = false;
  bool watching_ = false;
  // While watching: a comment runs to the end of the current output line,
  // and whether its line has been reported.
  bool commentOpen_ = false;
  bool commentReported_ = false;
  bool failed_ = false;
  int error_ = 0;
  OutputObserver* observer_ = nullptr;
};

}  // namespace railfix
