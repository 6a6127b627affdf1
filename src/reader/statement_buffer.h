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

// The tokenizer's hot path, inline in every converter: the call and its
// saved registers cost about as much as taking a short word.

// Past the Blank characters from p[i] on, and with them every continuation
// mark: a "+" right after a line feed only says the statement goes on.
inline std::size_t skipTokenGap(const char* p, std::size_t i) {
  while (isBlank(p[i])) i += (p[i] == '\n' && p[i + 1] == '+') ? 2 : 1;
  return i;
}

// The end of the statement, or a token that opens with a quote, brace, bar
// or comment character at p[start]; tells watcher of a comment.
std::string_view takeRareToken(const char* p, std::size_t n, std::size_t start, std::size_t& pos,
                               CommentWatcher* watcher);

// Takes the token at pos of the statement p[0, n) and moves pos past it and
// the blanks after it. The scans need no bounds test: the statement ends in
// a NUL, and NUL is a Punct character, so every Blank or Word scan stops at
// the end at the latest, and a NUL inside the statement stops it just as
// the class says. At the end the empty token is a view of that NUL, so that
// even it may be read on (kStatementPadding).
inline std::string_view takeToken(const char* p, std::size_t n, std::size_t& pos, CommentWatcher* watcher) {
  std::size_t i = pos;
  while (isBlank(p[i])) ++i;
  const std::size_t start = i;
  const CharClass open = classOf(p[i]);
  if (open == CharClass::Word) {
    do ++i;
    while (classOf(p[i]) == CharClass::Word);
  } else if (open == CharClass::Punct && i < n) {
    ++i;
  } else {
    return takeRareToken(p, n, start, pos, watcher);
  }
  pos = skipTokenGap(p, i);
  return std::string_view(p + start, i - start);
}

// A read cursor of its own over a statement, for a look at what a converter
// is about to read: it takes the same tokens as the statement's nextToken
// would, from where the statement's cursor stands, and leaves that cursor
// where it is. Valid while the statement is not refilled.
class TokenCursor {
 public:
  std::string_view nextToken() { return takeToken(text_, size_, pos_, nullptr); }
  bool empty() const { return pos_ >= size_; }
  // The text not yet taken, as it stands.
  std::string_view unread() const { return std::string_view(text_ + pos_, size_ - pos_); }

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
  std::string_view nextToken() { return takeToken(text_, size_, pos_, commentWatcher_); }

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
