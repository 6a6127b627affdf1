#pragma once
// One logical statement of the netlist (its first line with its continuation
// and blank lines) and the tokenizer that takes tokens off its front.
//
// Taking a token only moves a read cursor: the text itself never moves, so
// a statement of many megabytes is tokenized in time linear in its length,
// and every token handed out stays valid until the buffer is refilled.
//
// The text is a view: into the reader's block, where the statement was
// assembled in place, or into storage of the buffer's own for a statement
// given as a string. Either way a NUL byte stands just past the end and
// kStatementPadding more bytes may be read after it, which is what lets the
// scans below and the output sink's copies run without a length test.

#include <cstddef>
#include <memory>
#include <string_view>

#include "reader/char_class.h"

namespace railfix {

// A quoted string, brace or bar expression that runs to the end of the
// statement. The run cannot go on: what follows would be garbage.
struct UnterminatedExpression {};

// Bytes that may be read after the NUL that ends every statement's text.
inline constexpr std::size_t kStatementPadding = 64;

// Number of Blank-class characters at the start of text.
inline std::size_t leadingBlankCount(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && isBlank(text[i])) ++i;
  return i;
}

// Hears of every comment token taken off a statement, so that the output
// can watch the rest of the comment's line: a converter that writes more on
// that line writes it into the comment (ConversionObserver).
class CommentWatcher {
 public:
  virtual void commentTaken() = 0;

 protected:
  ~CommentWatcher() = default;
};

// A read cursor of its own over a statement, for a look at what a converter
// is about to read: it takes the same tokens as the statement's nextToken
// would, from where the statement's cursor stands, and leaves that cursor
// where it is. Valid while the statement is not refilled.
class TokenCursor {
 public:
  std::string_view nextToken();
  bool empty() const { return pos_ >= size_; }

 private:
  friend class StatementBuffer;
  TokenCursor(const char* text, std::size_t size, std::size_t pos) : text_(text), size_(size), pos_(pos) {}

  const char* text_;  // NUL-terminated at size_
  std::size_t size_;
  std::size_t pos_;
};

class StatementBuffer {
 public:
  StatementBuffer() = default;
  // A copy of text, in storage of the buffer's own.
  explicit StatementBuffer(std::string_view text);
  StatementBuffer(const StatementBuffer&) = delete;
  StatementBuffer& operator=(const StatementBuffer&) = delete;

  // The whole statement as read, whatever has been taken from it.
  std::string_view whole() const { return std::string_view(text_, size_); }
  // What is still unread.
  std::string_view rest() const { return std::string_view(text_ + pos_, size_ - pos_); }
  bool empty() const { return pos_ >= size_; }

  // Skips the Blank characters at the front of what is unread.
  void stripLeadingBlanks() { pos_ += leadingBlankCount(rest()); }

  // Takes the next token. Returns the empty token when the statement is used
  // up. Throws UnterminatedExpression for a quote, brace or bar that is not
  // closed before the end of the statement.
  std::string_view nextToken();

  // A cursor of its own from the statement's cursor on. It tells no
  // comment watcher: only what the converter takes counts.
  TokenCursor peek() const { return TokenCursor(text_, size_, pos_); }

  // Who hears of the comment tokens taken from now on, across refills;
  // nullptr for nobody.
  void watchComments(CommentWatcher* watcher) { commentWatcher_ = watcher; }

  // For the reader: the statement is text[0, size), which is followed by a
  // NUL and kStatementPadding readable bytes; the cursor goes to its start.
  void view(const char* text, std::size_t size) {
    text_ = text;
    size_ = size;
    pos_ = 0;
  }
  void rewind() { pos_ = 0; }

 private:
  static constexpr char kNothing[1 + kStatementPadding] = {};

  const char* text_ = kNothing;
  std::size_t size_ = 0;
  std::size_t pos_ = 0;
  CommentWatcher* commentWatcher_ = nullptr;
  std::unique_ptr<char[]> own_;  // the storage of a statement given as a string
};

}  // namespace railfix
