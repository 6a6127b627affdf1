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

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "reader/char_class.h"
#include "reader/class_masks.h"
#include "text/output_sink.h"

namespace railfix {

// A quoted string, brace or bar expression that runs to the end of the
// statement. The run cannot go on: what follows would be garbage.
struct UnterminatedExpression {};

// Bytes that may be read after the NUL that ends every statement's text:
// a block of the class masks, and the read-ahead of a token the output sink
// copies (kTokenReadAhead).
inline constexpr std::size_t kStatementPadding = 64;
static_assert(kStatementPadding >= kTokenReadAhead);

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

// A read cursor over a statement's text p[0, n), which takes its tokens.
//
// Its hot path is inline in every converter: the call and its saved
// registers would cost about as much as taking a short word. It reads the
// statement through the class masks of one block of 64 bytes at a time
// (class_masks.h), counted from the statement's start and classified when
// the cursor first enters them, so that each byte of what the converters
// read is classified once and a token's start and end are each found with
// one count of trailing zeros. A block starts at most at the statement's
// end, so its 64 bytes lie within the NUL and the kStatementPadding bytes
// after it.
class TokenCursor {
 public:
  TokenCursor() = default;
  TokenCursor(const char* text, std::size_t size, std::size_t pos) : text_(text), size_(size), pos_(pos) {}

  // Takes the token at the cursor and moves past it and the blanks and
  // continuation marks after it. Where the Blank run before the token
  // stands (only at the statement's start or after stripLeadingBlanks), a
  // continuation mark is a word like any other. No bounds test: the
  // statement ends in a NUL, which is Punct, so every run stops at the end
  // at the latest, and a NUL inside the statement stops it just as the
  // class says. At the end the empty token is a view of that NUL, so that
  // even it may be read on (kStatementPadding).
  std::string_view take(CommentWatcher* watcher) {
    // The cursor nearly always stands on the token already (a gap ends
    // every take): a test of that byte, which the processor predicts and
    // runs past, in place of a walk over the masks that the token's end
    // would have to wait for.
    const std::size_t start = isBlank(text_[pos_]) ? runEnd<&ClassMasks::blank>(pos_) : pos_;
    const std::size_t end = runEnd<&ClassMasks::word>(start);
    if (end == start) {
      // A Punct character is a token of its own; the rest is rare.
      if (classOf(text_[start]) != CharClass::Punct || start >= size_) {
        return takeRareToken(text_, size_, start, pos_, watcher);
      }
      pos_ = gapEnd(start + 1);
      return std::string_view(text_ + start, 1);
    }
    pos_ = gapEnd(end);
    return std::string_view(text_ + start, end - start);
  }
  std::string_view nextToken() { return take(nullptr); }
  bool empty() const { return pos_ >= size_; }
  // The text not yet taken, as it stands.
  std::string_view unread() const { return std::string_view(text_ + pos_, size_ - pos_); }

  const char* text() const { return text_; }
  std::size_t size() const { return size_; }
  std::size_t pos() const { return pos_; }
  void moveTo(std::size_t pos) { pos_ = pos; }

 private:
  // The first byte from i on that is not of the class the masks' field
  // holds. Bits past the 64 bytes shift in as zeros, so a run that reaches
  // the block's end goes on into the next block.
  template <std::uint64_t ClassMasks::*field>
  std::size_t runEnd(std::size_t i) {
    for (;;) {
      const std::size_t block = i / 64;
      if (block != block_) classify(block);
      const std::uint64_t others = ~(masks_.*field) >> (i % 64);
      if (others != 0) return i + static_cast<std::size_t>(std::countr_zero(others));
      i = (block + 1) * 64;
    }
  }
  // Past the Blank characters from the end of a token on, and with them
  // every continuation mark (skipTokenGap), in one walk over the gap masks.
  // A token never ends in a line feed, so a "+" with a line feed before it
  // has the line feed in the gap: the mask's continuation marks are the
  // gap's.
  std::size_t gapEnd(std::size_t i) { return runEnd<&ClassMasks::gap>(i); }
  void classify(std::size_t block);

  static constexpr char kNothing[1 + kStatementPadding] = {};

  const char* text_ = kNothing;  // NUL-terminated at size_
  std::size_t size_ = 0;
  std::size_t pos_ = 0;
  std::size_t block_ = static_cast<std::size_t>(-1);  // whose masks masks_ holds
  ClassMasks masks_{};
};

class StatementBuffer {
 public:
  StatementBuffer() = default;
  // A copy of text, in storage of the buffer's own.
  explicit StatementBuffer(std::string_view text);
  StatementBuffer(const StatementBuffer&) = delete;
  StatementBuffer& operator=(const StatementBuffer&) = delete;

  // The whole statement as read, whatever has been taken from it.
  std::string_view whole() const { return std::string_view(cursor_.text(), cursor_.size()); }
  // What is still unread.
  std::string_view rest() const {
    return std::string_view(cursor_.text() + cursor_.pos(), cursor_.size() - cursor_.pos());
  }
  bool empty() const { return cursor_.empty(); }

  // Skips the Blank characters at the front of what is unread.
  void stripLeadingBlanks() { cursor_.moveTo(cursor_.pos() + leadingBlankCount(rest())); }

  // Takes the next token. Returns the empty token when the statement is used
  // up. Throws UnterminatedExpression for a quote, brace or bar that is not
  // closed before the end of the statement.
  std::string_view nextToken() { return cursor_.take(commentWatcher_); }

  // A cursor of its own from the statement's cursor on: it takes the same
  // tokens as the statement's nextToken would, and leaves the statement's
  // cursor where it is. Valid while the statement is not refilled. It tells
  // no comment watcher: only what the converter takes counts.
  TokenCursor peek() const { return cursor_; }

  // Who hears of the comment tokens taken from now on, across refills;
  // nullptr for nobody.
  void watchComments(CommentWatcher* watcher) { commentWatcher_ = watcher; }

  // For the reader: the statement is text[0, size), which is followed by a
  // NUL and kStatementPadding readable bytes; the cursor goes to its start.
  void view(const char* text, std::size_t size) { cursor_ = TokenCursor(text, size, 0); }
  void rewind() { cursor_.moveTo(0); }

 private:
  TokenCursor cursor_;
  CommentWatcher* commentWatcher_ = nullptr;
  std::unique_ptr<char[]> own_;  // the storage of a statement given as a string
};

}  // namespace railfix
