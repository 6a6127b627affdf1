#pragma once
// One logical statement of the netlist (its first line with its continuation
// and blank lines) and the tokenizer that takes tokens off its front.
//
// Taking a token only moves a read cursor: the text itself never moves, so
// a statement of many megabytes is tokenized in time linear in its length,
// and every token handed out stays valid until the buffer is refilled.

#include <cstddef>
#include <string>
#include <string_view>

#include "reader/char_class.h"

namespace railfix {

// A quoted string, brace or bar expression that runs to the end of the
// statement. The run cannot go on: what follows would be garbage.
struct UnterminatedExpression {};

// Number of Blank-class characters at the start of text. Inline: the reader
// asks once for every line.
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
  explicit StatementBuffer(std::string text) : text_(std::move(text)) {}

  // The whole statement as read, whatever has been taken from it.
  std::string_view whole() const { return text_; }
  // What is still unread.
  std::string_view rest() const { return std::string_view(text_).substr(pos_); }
  bool empty() const { return pos_ >= text_.size(); }

  // Skips the Blank characters at the front of what is unread.
  void stripLeadingBlanks() { pos_ += leadingBlankCount(rest()); }

  // Takes the next token. Returns the empty token when the statement is used
  // up. Throws UnterminatedExpression for a quote, brace or bar that is not
  // closed before the end of the statement.
  std::string_view nextToken();

  // A cursor of its own from the statement's cursor on. It tells no
  // comment watcher: only what the converter takes counts.
  TokenCursor peek() const { return TokenCursor(text_.c_str(), text_.size(), pos_); }

  // Who hears of the comment tokens taken from now on, across refills;
  // nullptr for nobody.
  void watchComments(CommentWatcher* watcher) { commentWatcher_ = watcher; }

  // For the reader: the storage to fill, and the cursor back at the start.
  std::string& storage() { return text_; }
  void rewind() { pos_ = 0; }

 private:
  std::string text_;
  std::size_t pos_ = 0;
  CommentWatcher* commentWatcher_ = nullptr;
};

}  // namespace railfix
